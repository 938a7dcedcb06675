/*
 * Builds the Qt application. A status from Initialise ends the program at once; otherwise the
 * dialog runs and 0 is returned.
 */
#include "RaidApp.h"

#include "MainDialog.h"
#include "orvane/desktop/ProductApplication.h"

#include <QApplication>

namespace orvane {

int RunRaidApp(int argc, char** argv) {
    QApplication app(argc, argv);
    SetUpProductApplication();

    MainDialog dialog;
    if (const std::optional<int> status = dialog.Initialise())
        return *status;
    dialog.exec();
    return 0;
}

} // namespace orvane
