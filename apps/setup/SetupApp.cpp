#include "SetupApp.h"

#include "InstallPathDialog.h"
#include "InstallPaths.h"
#include "InstallProgressDialog.h"
#include "InstallRecord.h"
#include "MadeFolders.h"
#include "MessageBinding.h"
#include "Pauses.h"
#include "SplashDialog.h"
#include "orvane/platform/Folders.h"

#include <QEventLoop>
#include <QTimer>

namespace orvane::setup {
namespace {

// Shows the splash for its time; the event loop runs meanwhile, so it paints.
void ShowSplash() {
    SplashDialog splash;
    splash.show();
    QEventLoop wait;
    QTimer::singleShot(SetupApp::SplashMilliseconds(), &wait, &QEventLoop::quit);
    wait.exec();
}

// Puts the record back as it was unless the installation wrote its final values.
class RecordKeeper {
public:
    explicit RecordKeeper(const std::string& setupFolder)
        : before_(WriteStartupValues(setupFolder, LanguageOfLocale())) {}
    ~RecordKeeper() {
        if (!installed_)
            RestoreRecord(before_);
    }
    RecordKeeper(const RecordKeeper&) = delete;
    RecordKeeper& operator=(const RecordKeeper&) = delete;

    const RecordBefore& Before() const { return before_; }
    void Installed() { installed_ = true; }

private:
    RecordBefore before_;
    bool installed_ = false;
};

} // namespace

int SetupApp::SplashMilliseconds() {
    return PauseFromEnvironment("ORVANE_SPLASH_MS", 3000);
}

int SetupApp::Run() {
    const std::string setupFolder = SetupFolder();
    // The machine's store holds the install record every user's raid reads: root's first
    // write would make its folder under setup's umask, private to root.
    if (folders::IsRootUser())
        MakeFolders(folders::MachineStoreFolder());
    RecordKeeper record(setupFolder);
    ShowSplash();

    MessageBinding binding;
    std::string installPath;
    {
        InstallPathDialog pathScreen(binding, setupFolder,
                                     ProposedInstallPath(record.Before().FilePath()));
        if (!pathScreen.Initialise())
            return 0;
        if (pathScreen.exec() != QDialog::Accepted)
            return 0;
        installPath = pathScreen.InstallPath();
    }

    InstallProgressDialog progressScreen(
        binding, {setupFolder, installPath, folders::WindowsFolder(), folders::SystemFolder()});
    if (!progressScreen.Initialise())
        return 0;
    progressScreen.exec();
    if (progressScreen.RecordWritten())
        record.Installed();
    return 0;
}

} // namespace orvane::setup
