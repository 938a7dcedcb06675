/*
 * Runs the uninstaller in a product-configured Qt application and exits with its status.
 */
#include "Uninstaller.h"
#include "orvane/desktop/ProductApplication.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvane::SetUpProductApplication();
    return orvane::uninstall::RunUninstaller();
}
