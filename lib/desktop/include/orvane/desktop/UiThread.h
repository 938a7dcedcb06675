#pragma once

#include <functional>

namespace orvane {

// Runs fn on the thread of the QApplication and returns when it has run. On that thread it
// simply calls fn. From a worker thread it is a blocking queued call: the user-interface
// thread's event loop (a modal dialog's included) carries it out while the worker waits.
void RunOnUiThread(const std::function<void()>& fn);

// True on the thread of the QApplication (or when there is none).
bool OnUiThread();

} // namespace orvane
