#pragma once

#include "orvane/prompts/UserPrompts.h"

#include <QPointer>
#include <QWidget>

namespace orvane {

// The window program's answers to the engine: the program's message boxes, ImageSaveDialog,
// LowSpaceDialog and FolderPicker.
//
// Every call may come from the copy worker: each dialog is built, run and destroyed on the
// user-interface thread (RunOnUiThread) while the worker waits for the answer. The caller
// must not block the user-interface thread on the worker meanwhile.
class DialogUserPrompts final : public UserPrompts {
public:
    // saveDialogOwner: the window that owns the save dialog (the copy progress dialog); the
    // other dialogs have no parent. Held weakly.
    explicit DialogUserPrompts(QWidget* saveDialogOwner = nullptr);

    // Caption "Orvane".
    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override;
    // Caption: the application's name (QCoreApplication::applicationName()).
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override;
    std::optional<std::string> AskSaveFile(const std::string& previousAnswer) override;
    bool AskLowSpaceChooseAgain() override;
    std::optional<std::string> PickFolder(const std::string& caption,
                                          const std::string& instruction,
                                          const std::string& initialFolder) override;

private:
    QPointer<QWidget> saveDialogOwner_;
};

} // namespace orvane
