#pragma once

#include "orvane/posix/UniqueFd.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvane::cli {

// Size of a member in whole sectors, or the reason it cannot be read.
struct MemberSize {
    std::int64_t sectors = 0;
    std::string error;  // empty on success
    posix::UniqueFd fd; // the member as opened and checked (read-only), on success
};

// Opens path read-only and asks its size: a block device's capacity, a file's length
// (a final partial sector is not counted). A FIFO, a character device or a folder is refused
// (error says what it is), on the opened descriptor: the opening never waits, whatever is
// at the name by then.
MemberSize QueryMemberSize(const std::string& path);

// The sizes of a program's members, or the line that refuses one of them.
struct MemberSizes {
    std::vector<std::int64_t> sectors; // per slot; 0 for an absent member
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    std::size_t smallestSlot = 0;
    std::string refusal;     // "cannot use member 2 (/dev/sdb): ...", "member 1 (a.img) is empty"
    bool givenTwice = false; // the refusal is of two members that are the same storage
    // Per slot, the member as opened and measured (not open for an absent one): what reads
    // the members' own structures next (the md assembly) reads these, not the names again.
    std::vector<posix::UniqueFd> opened;

    // The descriptors of `opened`, -1 for an absent slot.
    std::vector<int> Descriptors() const;
};

// Measures every member (an empty path is an absent slot, skipped). Refuses a member that
// cannot be measured, is empty, or is larger than 2^48 sectors (kLargestSectors), and two
// members that are in part the same storage, under any names (the same file or device, a
// link to it, a loop device over it, a partition and its disk), naming both. keepOpen:
// the members stay open in `opened`, for what reads them next by descriptor (the md
// assembly); the caller closes them once that is done (a block device held open keeps its
// page cache, which would answer later reads of a failing disk). shownAs: the names the
// refusal gives the members, per slot, where they are opened by other names (the window opens
// /proc/self/fd/N of the handles it holds, and names the disks' own paths).
MemberSizes MeasureMembers(const std::vector<std::string>& paths, bool keepOpen = false,
                           const std::vector<std::string>& shownAs = {});

} // namespace orvane::cli
