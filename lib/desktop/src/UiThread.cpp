/*
 * Runs a function on the QApplication's thread, directly when already there or when no application
 * exists, and otherwise as a blocking queued call.
 */
#include "orvane/desktop/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace orvane {

bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& fn) {
    if (OnUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

} // namespace orvane
