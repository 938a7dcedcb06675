/*
 * Builds the Qt application, applies product setup, then returns SetupApp's Run result.
 */
#include "SetupApp.h"
#include "platform/ProductApplication.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvane::SetUpProductApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    return orvane::setup::SetupApp().Run();
}
