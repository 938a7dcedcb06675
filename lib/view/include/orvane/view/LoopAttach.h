#pragma once

#include "orvane/view/ServedFiles.h"

#include <string>
#include <vector>

namespace orvane::view {

// A read-only loop device over a file, with partition scanning, so that the kernel offers
// /dev/loopN and /dev/loopNpK. Detached by Detach (not by destruction: the caller decides
// when it is safe).
class LoopAttach {
public:
    // Attaches the file opened at path, recorded as shownName (what losetup shows); empty on
    // success, else the system's reason.
    std::string Attach(const std::string& path, const std::string& shownName);
    // Gives the device the partitions of files that the kernel did not find itself (a kernel
    // without the partition table's format built in): /dev/loopNpK as Linux numbers them.
    // Empty on success, else the system's reason for the first that failed.
    std::string AddPartitions(const std::vector<ServedFile>& files);
    // Detaches; empty on success (or when nothing is attached), else the system's reason.
    std::string Detach();

    bool Attached() const { return !device_.empty(); }
    const std::string& Device() const { return device_; } // "/dev/loop3"

private:
    std::string device_;
};

} // namespace orvane::view
