#pragma once

namespace orvane::setup {

// A pause length in milliseconds: the environment variable's value when it is a whole number
// from 0 to 60000, else fallback. Lets tests run setup's timed steps (the splash's 3 s, the
// 100 ms steps of the progress bar) without waiting.
int PauseFromEnvironment(const char* variable, int fallback);

} // namespace orvane::setup
