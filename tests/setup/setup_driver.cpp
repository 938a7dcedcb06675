// The installer as a child process, with a hand on the path screen: runs setup's whole run
// (splash, path screen, progress screen) and presses Next as soon as the path screen is up.
// Message boxes follow ORVANE_MESSAGEBOX_STDERR like setup.exe's own. Placed beside a
// message library, it loads that library as setup.exe would, and like setup.exe it first
// checks the folder it runs from.
#include "InstallPathDialog.h"
#include "SetupApp.h"
#include "SetupFolderCheck.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    if (!orvane::setup::SetupFolderIsSafe())
        return 1;
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer nextPresser;
    QObject::connect(&nextPresser, &QTimer::timeout, [] {
        auto* pathScreen =
            qobject_cast<orvane::setup::InstallPathDialog*>(QApplication::activeModalWidget());
        if (pathScreen == nullptr || !pathScreen->isVisible())
            return;
        if (auto* next = pathScreen->findChild<QPushButton*>(QStringLiteral("nextButton")))
            next->click();
    });
    nextPresser.start(20);
    return orvane::setup::SetupApp().Run();
}
