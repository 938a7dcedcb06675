#pragma once

namespace orvane::setup {

// The installer's run, on the thread of the QApplication:
//   1. the splash thread writes the record's start-up values and shows the splash for
//      SplashMilliseconds(); the main thread keeps the event loop going meanwhile and goes
//      on when installState turns 1;
//   2. installState back to 0; the path screen runs (it binds the message library);
//   3. if the path was confirmed (installState 1), the progress screen runs the worker.
// Every end is orderly: the run returns the exit status (always 0) and main returns it, after
// the worker thread has been joined. Nothing is killed.
class SetupApp {
public:
    int Run();

    // 3000 ms, or $ORVANE_SPLASH_MS when set to a number (tests run with 0).
    static int SplashMilliseconds();
};

} // namespace orvane::setup
