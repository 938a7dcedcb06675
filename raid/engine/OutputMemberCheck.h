#pragma once

#include <string>
#include <vector>

namespace orvane {

// Refuses an output that would overwrite a member. Returns an empty string when writing to
// outputPath cannot touch the storage of any member, or one sentence saying which member it
// would overwrite and why.
//
// Two paths touch the same storage when they name the same file or device (also through
// symbolic or hard links), when one is a partition of the other's disk, when a loop device
// is backed by the other's file (or by a disk or partition that overlaps it), or when a
// mapped or software-RAID device is built on the other. Two different partitions of one disk
// do not overlap. A path that does not exist yet touches nothing. memberPaths are in slot
// order; empty entries (the absent member) are skipped.
//
// Front ends call this before they create the output and before every later fragment.
std::string CheckOutputIsNotMember(const std::string& outputPath,
                                   const std::vector<std::string>& memberPaths);

} // namespace orvane
