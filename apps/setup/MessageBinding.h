#pragma once

#include <array>
#include <optional>
#include <string>

// setup's binding to the product's message library "TextPickRWD5.dll": every text that
// depends on the user's language comes from its export GetMSG(number, 256-byte buffer).
// The library is loaded once, by absolute path from the folder of the running program (never
// through a search of the current folder or LD_LIBRARY_PATH), and never unloaded.
namespace orvane::setup {

inline constexpr const char* kMessageLibraryName = "TextPickRWD5.dll";

// Offsets from messageBase of the messages setup shows.
inline constexpr int kMsgProgressCaption = 2;   // group box of the progress screen
inline constexpr int kMsgProgressLabel = 3;     // label beside the percentage
inline constexpr int kMsgCompletedCaption = 4;  // group box after a complete copy
inline constexpr int kMsgOverwriteQuestion = 8; // an installation exists already (OK/Cancel)
inline constexpr int kMsgIncompleteCopy = 9;    // a source file is missing
inline constexpr int kMsgDesktopQuestion = 10;  // shortcuts on the desktop? (Yes/No)
inline constexpr int kMsgPleaseWait = 86;       // the progress screen's hidden note

// The fixed English texts of the binding's own failures.
inline constexpr const char* kNoLanguageText = "Unable to determine Language Key";
inline constexpr const char* kNoLibraryText =
    "Parsing dll file TextPick.dll not Found, Unable to continue Further";
inline constexpr const char* kNoExportText = "Unable to Locate Module";
inline constexpr const char* kTextFailedText = "Unable to Parse Text";

class MessageBinding {
public:
    enum class BindResult { Bound, NoLanguage, LibraryMissing, ExportMissing, TextFailed };

    // The binding steps: reads the install record's Language (empty: NoLanguage), sets
    // messageBase (8 for "French", exactly, else 6), loads the library at libraryPath (it must
    // be a regular file that neither the group nor others may write, owned by the user or
    // root, in a folder of the same kind: LibraryMissing otherwise), looks up GetMSG
    // (ExportMissing) and fetches messages 0 to messageBase - 1, whose texts are not used
    // (TextFailed on the first that fails). Shows nothing.
    BindResult Bind(const std::string& libraryPath);

    // Message messageBase + offset... or any number: looks GetMSG up again on the kept handle
    // and calls it with messageBuffer. Nothing when the library is not bound or GetMSG fails.
    std::optional<std::string> Fetch(int number);

    // Fetch, and on failure shows kTextFailedText (caption "Orvane", error icon). The caller
    // then ends the run.
    std::optional<std::string> FetchOrReport(int number);

    bool IsBound() const { return library != nullptr; }

    // 6 for any language but French, 8 for French.
    int messageBase = 6;
    // GetMSG writes here; each caller reads it right after its own call. The main thread and
    // the worker never fetch at the same time (the progress screen's fetches end before the
    // worker starts), so the buffer needs no lock.
    std::array<char, 256> messageBuffer{};

private:
    void* library = nullptr;
};

// The message box text of a failed binding (empty for Bound).
const char* BindFailureText(MessageBinding::BindResult result);

// The library's path in the folder setup runs from: setupFolder + "/TextPickRWD5.dll".
std::string LibraryPathIn(const std::string& setupFolder);

} // namespace orvane::setup
