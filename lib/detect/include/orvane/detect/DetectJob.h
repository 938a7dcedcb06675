#pragma once

#include <atomic>
#include <cstdint>

namespace orvane::detect {

// What a caller shares with one running detection: how far it has come, for a display on
// another thread, and the user's Stop. The caller owns it and passes it to DetectArray.
struct DetectJob {
    enum Stage : int { Sizing = 0, Reading = 1, Weighing = 2 };

    // Written by the caller at any time; the detection ends at its next read or search step.
    std::atomic<int> stopRequested{0};

    // Written by the detection while it runs.
    std::atomic<int> stage{Sizing};
    std::atomic<std::uint64_t> bytesRead{0};    // of the samples, every member together
    std::atomic<std::uint64_t> bytesPlanned{0}; // what the samples will take in all

    // Set by DetectArray when it ended at the Stop, before its result was complete; read once
    // it has returned.
    bool stopped = false;

    bool Stopping() const { return stopRequested.load(std::memory_order_relaxed) != 0; }
};

} // namespace orvane::detect
