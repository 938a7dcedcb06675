#pragma once

#include <optional>
#include <string>

namespace orvane {

enum class PromptIcon { None, Information, Question, Warning, Error };
enum class PromptButtons { Ok, OkCancel, YesNo };
enum class PromptAnswer { Ok, Cancel, Yes, No };

inline constexpr const char* kProductName = "Orvane";

// Everything the engine asks of the user while an arrangement file is made: message boxes,
// the save dialog, the folder picker and the "Not enough space" dialog. The engine never
// talks to a window system itself; the window program answers through real dialogs, the
// command line and the tests through their own implementations.
//
// Every call may be made from the worker thread and blocks until the user has answered.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // A message box with caption "Orvane". A box closed without a button (Esc, the close box)
    // answers Cancel for OK/Cancel and No for Yes/No.
    virtual PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                                     PromptButtons buttons) = 0;

    // A message box whose caption is the application's name. The folder checks report
    // through this one.
    virtual PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                                PromptButtons buttons) = 0;

    // The save dialog for the arrangement file (filter "*.img"). previousAnswer is the path
    // this dialog returned last time in the same output choice, empty on the first pass; the
    // dialog opens with it in its name field. Returns the chosen absolute path as the dialog
    // gave it, or nothing when the user cancelled. The dialog has already asked about
    // replacing the very file it returns when that file exists.
    virtual std::optional<std::string> AskSaveFile(const std::string& previousAnswer) = 0;

    // The "Not enough space" dialog. True: the user wants to choose again; false: give up.
    virtual bool AskLowSpaceChooseAgain() = 0;

    // The folder picker. Returns an absolute folder path that has passed ValidateFolder (it
    // exists), or nothing when the user cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& caption,
                                                  const std::string& instruction,
                                                  const std::string& initialFolder) = 0;
};

} // namespace orvane
