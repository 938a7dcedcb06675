#pragma once

#include <string>

namespace orvane::test {

// A read-only loop device over a file (losetup -r), detached when destroyed. Needs root.
class LoopDevice {
public:
    // Attaches file; withPartitions also scans its partition table (/dev/loopNpK).
    explicit LoopDevice(const std::string& file, bool withPartitions = false);
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice();

    // /dev/loopN, or empty when attaching failed (Error() says why).
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

} // namespace orvane::test
