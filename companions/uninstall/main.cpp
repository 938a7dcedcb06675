/*
 * Runs the uninstaller under a Qt application named "Orvane" and exits with its status.
 */
#include "Uninstaller.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    return orvane::uninstall::RunUninstaller();
}
