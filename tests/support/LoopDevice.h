#pragma once

#include <cstdint>
#include <string>

namespace orvane::test {

// A loop device over a file (losetup; read-only unless asked), flushed and detached when
// destroyed.
// Needs root.
class LoopDevice {
public:
    // Attaches file; withPartitions also scans its partition table (/dev/loopNpK).
    explicit LoopDevice(const std::string& file, bool withPartitions = false,
                        bool writable = false);
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    ~LoopDevice();

    // /dev/loopN, or empty when attaching failed (Error() says why).
    const std::string& Path() const { return path_; }

    // A device node, made in nodeFolder, of partition `number` of a loop device attached
    // withPartitions: the partition the kernel found in the image's table, or else one added
    // to the kernel's table at [start, start + sectors) (addpart, for kernels without a
    // parser for the table). Empty on failure (Error() says why).
    std::string Partition(int number, std::uint64_t start, std::uint64_t sectors,
                          const std::string& nodeFolder);
    const std::string& Error() const { return error_; }

    // The device was detached by other means (a deferred detach that the kernel carried out
    // when its last holder closed it): the destructor leaves /dev/loopN alone, since it may
    // already be another file's.
    void Forget() { path_.clear(); }

private:
    std::string path_;
    std::string error_;
};

} // namespace orvane::test
