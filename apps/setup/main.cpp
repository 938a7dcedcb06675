#include "SetupApp.h"
#include "SetupFolderCheck.h"
#include "orvane/desktop/ProductApplication.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before anything is loaded or copied from the folder setup runs from.
    if (!orvane::setup::SetupFolderIsSafe())
        return 1;
    QApplication app(argc, argv);
    orvane::SetUpProductApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    return orvane::setup::SetupApp().Run();
}
