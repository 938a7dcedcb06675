#pragma once

// Driving modal dialogs from a test: a modal dialog runs its own event loop, so the test's
// steps are handed to that loop with a timer and run as soon as the dialog is up.

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace orvane::test {

// Runs action(dialog) from inside the event loop of the first modal dialog of type T that
// comes up. The action may leave the dialog open or end it.
template <typename T> void WhenModal(std::function<void(T*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

// Ends the modal dialog that is up, if any (after a failed step), so a waiting thread can end.
inline void RejectModalDialog() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}

// While it lives, a modal dialog still up timeoutMs after construction is ended, and so is
// every one after it, every 20 ms: a test whose step failed ends instead of hanging. Firing is
// a test failure.
class ModalWatchdog {
public:
    explicit ModalWatchdog(int timeoutMs = 10000) {
        timer_.setInterval(timeoutMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            timer_.setInterval(20);
            RejectModalDialog();
        });
        timer_.start();
    }
    ~ModalWatchdog() {
        if (fired_)
            ADD_FAILURE() << "a dialog was still open when the watchdog ran out";
    }
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

private:
    QTimer timer_;
    bool fired_ = false;
};

// Runs work on a thread of its own, as the copy worker would, while this thread runs the
// event loop that shows the worker's dialogs. Returns when work has returned.
inline void RunOnWorker(const std::function<void()>& work) {
    ModalWatchdog watchdog;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QTest::qWait(5);
    worker.join();
}

} // namespace orvane::test
