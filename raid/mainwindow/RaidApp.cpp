/*
 * Runs the raid program: it sets up the Qt application and its default font, and stops with a
 * message on the legacy Windows family. Otherwise it initialises the main dialog and shows it
 * until it closes.
 */
#include "RaidApp.h"

#include "MainDialog.h"
#include "platform/MessageBox.h"
#include "platform/Version.h"

#include <QApplication>

namespace orvane {

int RunRaidApp(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));

    if (IsLegacyWindowsFamily()) {
        ShowMessageBox("This software is meant only for WinNT / Win2000 / WinXP",
                       BoxIcon::Information);
        return 0;
    }

    MainDialog dialog;
    // A status from Initialise ends the process before the dialog appears; any message has already
    // been shown.
    if (const std::optional<int> status = dialog.Initialise())
        return *status;
    dialog.exec();
    return 0;
}

} // namespace orvane
