#pragma once

#include <string>

namespace orvane::setup {

class InstallScreen;
class MessageBinding;

// The folders one installation works with.
struct InstallFolders {
    std::string source;  // the folder setup runs from (SetupFolder())
    std::string install; // the installation folder the path screen confirmed
    std::string windows; // folders::WindowsFolder()
    std::string system;  // folders::SystemFolder()
};

// The installation work, run on its own thread by the progress screen:
//   1. asks before replacing an installation ("OVraid5.exe" already in the install folder;
//      message base + 8, OK/Cancel; Cancel ends the run with nothing copied);
//   2. copies the rows of kInstallFileTable in order, with a pause and a progress step after
//      every ordinary row, and stops at the first row whose source is missing or whose copy
//      fails;
//   3. after a complete copy shows message base + 4 as the outcome and makes the links;
//      after an incomplete one shows "Installation Not Completed Successfully" and message
//      base + 9 with the file that could not be copied and why;
//   4. writes the install record's final values.
// Any message that cannot be fetched shows "Unable to Parse Text" and ends the run where it
// stands. In every case the last call is screen.WorkerFinished().
class InstallWorker {
public:
    InstallWorker(MessageBinding& binding, InstallScreen& screen, InstallFolders folders);

    void Run();

    // The pause after every progress step: 100 ms, or $ORVANE_INSTALL_PAUSE_MS when set to a
    // number (tests run with 0).
    static int PauseMilliseconds();

private:
    // What the copy loop did: the rows handled, and why it stopped early ("" when it did not).
    struct CopyResult {
        int handled = 0;
        std::string failure;
    };

    // Returns true when the record got its final values; false when the run ended before (a
    // message could not be fetched, or the user declined to replace an installation).
    bool RunSteps();
    bool ConfirmReplacingInstallation();
    CopyResult CopyFiles();

    MessageBinding& binding_;
    InstallScreen& screen_;
    InstallFolders folders_;
};

} // namespace orvane::setup
