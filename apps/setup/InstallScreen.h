#pragma once

#include <string>

namespace orvane::setup {

// What the installation worker may do to the screen that hosts it. Called on the worker's
// thread; an implementation carries each call out on the user-interface thread.
class InstallScreen {
public:
    virtual ~InstallScreen() = default;

    // Progress bar at percent and the percentage text "<percent> %".
    virtual void ShowProgress(int percent) = 0;
    // The caption of the group box around the progress bar.
    virtual void ShowOutcome(const std::string& caption) = 0;
    // The worker's last call, whatever its outcome: the screen ends the run. recordWritten
    // says whether the install record got its final values (otherwise the run leaves the
    // record as it found it). The worker's thread returns right after it, so the screen may
    // wait for (join) that thread.
    virtual void WorkerFinished(bool recordWritten) = 0;
};

} // namespace orvane::setup
