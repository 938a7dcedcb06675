#pragma once

#include <string>

namespace orvane::setup {

class InstallScreen;
class MessageBinding;

// The folders one installation works with.
struct InstallFolders {
    std::string source;  // the staging folder: the process's current folder at the start
    std::string install; // installPath
    std::string windows; // folders::WindowsFolder()
    std::string system;  // folders::SystemFolder()

    // The folders of this process: current folder, installPath and the platform's folders.
    static InstallFolders OfProcess();
};

// The installation work, run on its own thread by the progress screen:
//   1. asks before replacing an installation ("OVraid5.exe" already in the install folder;
//      message base + 8, OK/Cancel; Cancel ends the run with nothing copied);
//   2. copies the rows of kInstallFileTable in order, stopping at the first ordinary row
//      whose source is missing, with a pause and a progress step after every ordinary row;
//   3. after a complete copy shows message base + 4 as the outcome and makes the links;
//      after an incomplete one shows "Installation Not Completed Successfully" and message
//      base + 9;
//   4. writes the install record's final values, sets installState to 10.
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
    // Returns false when the run must end (a message could not be fetched, or the user
    // declined to replace an installation).
    bool RunSteps();
    bool ConfirmReplacingInstallation();
    // Returns the number of rows handled.
    int CopyFiles();

    MessageBinding& binding_;
    InstallScreen& screen_;
    InstallFolders folders_;
};

} // namespace orvane::setup
