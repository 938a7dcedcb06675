#pragma once

namespace orvane::setup {

// The installer's run, on the thread of the QApplication:
//   1. the record's start-up values (the catalogue in the folder setup runs from, the
//      locale's language) for the message library; the splash for SplashMilliseconds();
//   2. the path screen (it binds the message library), proposing an earlier installation's
//      folder;
//   3. if the path was confirmed, the progress screen runs the worker.
// A run that ends without installing leaves the install record as it found it. Every end is
// orderly: the run returns the exit status (always 0) and main returns it, after the worker
// thread has been joined. Nothing is killed, and nothing of the folder setup runs from is
// deleted.
class SetupApp {
public:
    int Run();

    // 3000 ms, or $ORVANE_SPLASH_MS when set to a number (tests run with 0).
    static int SplashMilliseconds();
};

} // namespace orvane::setup
