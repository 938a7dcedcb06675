#pragma once

#include "inventory/DiskEntry.h"

#include <string>
#include <vector>

namespace orvane {

// The member disks of one job, opened when Start is pressed and held open until the job has
// ended. The walk opens each member again through /proc/self/fd (WalkPath): that reaches the
// very file or device opened and checked here, whatever its name leads to by then, so a path
// swapped while the save dialog is open changes nothing.
class MemberHandles {
public:
    MemberHandles() = default;
    MemberHandles(const MemberHandles&) = delete;
    MemberHandles& operator=(const MemberHandles&) = delete;
    ~MemberHandles();

    // Opens the disk's device path read-only (without blocking, so a FIFO put there cannot
    // hang Start) and checks that it is the regular file or block device the probe listed.
    // Returns an empty string, or the message that tells the user why the disk cannot be
    // used (nothing is kept open then).
    std::string Open(const DiskEntry& disk);

    // "/proc/self/fd/N" of the disk's handle; empty when the disk was not opened here.
    std::string WalkPath(DiskNumber disk) const;

    // The open descriptors, for a child that reads the members through WalkPath.
    std::vector<int> Descriptors() const;

    // Closes every handle.
    void Close();

private:
    struct Handle {
        DiskNumber disk;
        int fd;
    };
    std::vector<Handle> handles_;
};

} // namespace orvane
