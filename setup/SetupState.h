#pragma once

#include <atomic>
#include <string>

// State that the threads of setup share: the main thread (screens), the splash thread and the
// installation worker.
namespace orvane::setup {

// The product folder that every installation path ends in.
inline constexpr const char* kProductFolder = "Orvane for RAID 5";

// installState values.
inline constexpr int kStateWaiting = 0;   // the main thread waits
inline constexpr int kStateGoAhead = 1;   // splash done, or installation path confirmed
inline constexpr int kStateFinished = 10; // the worker has finished; the run must end

// Written by one thread at a time in the order splash (0 -> 1), main (1 -> 0), path screen
// (0 -> 1), worker (1 -> 10); every reader loads it afresh.
extern std::atomic<int> installState;

// The installation folder, product folder included, without a trailing separator. Written by
// the path screen and its browse field on the main thread before the worker starts; read by
// the worker (the thread start orders the accesses).
extern std::string installPath;

} // namespace orvane::setup
