#pragma once

#include "orvane/io/StorageFootprint.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane {

// The verdict on one output against the members.
struct MemberCheck {
    // Why the output is refused, as a clause about it ("it is member 2 (/dev/sdc) itself;
    // writing it would destroy the member"); empty when it cannot touch any member.
    std::string refusal;
    // One sentence when part of the output's storage could not be mapped (a network or FUSE
    // file system the kernel cannot see under): the output is accepted, and the user is told.
    std::string unchecked;
};

// Refuses outputs that would overwrite a member. Two things touch the same storage when they
// are the same file or device (under any name), when one is a partition of the other's disk,
// a loop device over it, or a mapped or software-RAID device built on it, and when one is a
// file in a file system that lives on the other (a member image loop-mounted, a partition of
// a member disk mounted) or a device holding the other's file system. Two partitions of one
// disk that do not overlap, and two files that only share a file system, do not touch.
//
// Members are mapped once, when this is made; outputs are checked as they are opened, on the
// opened descriptor, so that what is checked is what is written.
class MemberStorage {
public:
    // Member paths in slot order; empty entries (the absent member) are skipped.
    explicit MemberStorage(std::vector<std::string> memberPaths);

    // An opened output (descriptor and fstat status), or the folder a new output is about to
    // be created in (its status), named outputPath in the messages.
    MemberCheck Check(int fd, const struct stat& info, const std::string& outputPath) const;

    // The same for a path (links followed); a path that does not exist touches nothing.
    MemberCheck CheckPath(const std::string& outputPath) const;

private:
    MemberCheck Compare(const StorageFootprint& output, const std::string& outputPath) const;

    std::vector<std::string> paths_;
    std::vector<StorageFootprint> members_;
};

// Whether writing `writer` would change `other`. When it would, *where and *whereOther are
// set to the two pieces of storage that meet.
bool Touches(const StorageFootprint& writer, const StorageFootprint& other,
             const StorageUnit** where = nullptr, const StorageUnit** whereOther = nullptr);

// "OUTPUT: " and the refusal of MemberStorage(memberPaths).CheckPath(outputPath), or empty.
std::string CheckOutputIsNotMember(const std::string& outputPath,
                                   const std::vector<std::string>& memberPaths);

} // namespace orvane
