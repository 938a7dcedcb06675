#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace orvane {

// A stretch of storage: sectors [first, end) of a disk, or of a file (by file system and
// inode). end = kToTheEnd: as far as the disk or file goes.
struct StorageUnit {
    static constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();
    enum class Kind { File, Block } kind = Kind::File;
    dev_t device = 0; // File: the file system's device; Block: the whole disk's device number
    ino_t inode = 0;  // File only
    std::uint64_t first = 0;
    std::uint64_t end = kToTheEnd;
    std::string how; // what it is, for messages ("/dev/loop3, a loop device backed by ...")

    bool Overlaps(const StorageUnit& other) const;
};

// Where something lies on this machine's storage, as the kernel tells it:
//   is     the storage it is: a file itself, a disk or partition (as a range of the whole
//          disk), and for a loop, mapped or software-RAID device what it is built on (the
//          loop's backing file, by device and inode, the mapped device's lower devices);
//   under  the block storage beneath the file system that holds it (a file's file system,
//          the file systems of loop backing files), followed down the same way.
// Writing A changes B when A.is meets B.is, A.is meets B.under (a device holding B's file
// system) or A.under meets B.is (A lives in a file system on B). Two files that merely share
// a file system (A.under meets B.under) do not touch.
struct StorageFootprint {
    std::vector<StorageUnit> is;
    std::vector<StorageUnit> under;
    // File systems whose storage the kernel does not tell (network, some FUSE), one phrase
    // each ("nfs4 file system server:/export").
    std::vector<std::string> unmapped;
    // Set when a layer must be known and is not (a loop device whose backing file cannot be
    // identified, a stack too deep): nothing can be promised about this footprint.
    std::string unknown;
};

// The footprint of an opened file, device or folder: its descriptor (asked what a Btrfs file
// system is made of; -1 when there is none) and its status (fstat). name is used in messages.
// A folder's footprint is its file system's (the storage a new file in it would use), with
// no "is".
StorageFootprint FootprintOf(int fd, const struct stat& info, const std::string& name);

// The footprint of a path, links followed (opened read-only without waiting, as a member is
// read); empty when the path does not exist.
StorageFootprint FootprintOfPath(const std::string& path);

} // namespace orvane
