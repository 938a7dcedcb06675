#include "SetupApp.h"

#include "InstallPathDialog.h"
#include "InstallProgressDialog.h"
#include "InstallRecord.h"
#include "MessageBinding.h"
#include "Pauses.h"
#include "SetupState.h"
#include "SplashDialog.h"
#include "platform/UiThread.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

namespace orvane::setup {
namespace {

// The splash thread: widgets live on the user-interface thread, so it has the splash made
// and destroyed there and only waits itself. Returns the FilePath found at start.
std::string RunSplash() {
    std::string savedFilePath = WriteStartupValues();
    std::unique_ptr<SplashDialog> splash;
    RunOnUiThread([&splash] {
        splash = std::make_unique<SplashDialog>();
        splash->show();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(SetupApp::SplashMilliseconds()));
    RunOnUiThread([&splash] { splash.reset(); });
    installState = kStateGoAhead;
    return savedFilePath;
}

// Runs the event loop (so the splash paints and the splash thread's calls are carried out)
// until installState leaves 0; the state is read afresh on every test.
void WaitWhileWaiting() {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (installState.load() != kStateWaiting)
            loop.quit();
    });
    poll.start(10);
    if (installState.load() == kStateWaiting)
        loop.exec();
}

} // namespace

int SetupApp::SplashMilliseconds() {
    return PauseFromEnvironment("ORVANE_SPLASH_MS", 3000);
}

int SetupApp::Run() {
    installState = kStateWaiting;
    std::string savedFilePath;
    std::thread splashThread([&savedFilePath] { savedFilePath = RunSplash(); });
    WaitWhileWaiting();
    splashThread.join();
    installState = kStateWaiting;

    MessageBinding binding;
    {
        InstallPathDialog pathScreen(binding, savedFilePath);
        if (!pathScreen.Initialise())
            return 0;
        pathScreen.exec();
    }
    if (installState.load() != kStateGoAhead)
        return 0;

    InstallProgressDialog progressScreen(binding);
    if (!progressScreen.Initialise())
        return 0;
    progressScreen.exec();
    return 0;
}

} // namespace orvane::setup
