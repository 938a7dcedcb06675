#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace orvane::cli {

// Size of a member in whole sectors, or the reason it cannot be read.
struct MemberSize {
    std::int64_t sectors = 0;
    std::string error; // empty on success
};

// Opens path read-only and asks its size: a block device's capacity, a file's length
// (a final partial sector is not counted). A FIFO, a character device or a folder is refused
// (error says what it is) before anything is opened, so nothing ever waits on it.
MemberSize QueryMemberSize(const std::string& path);

// The sizes of a program's members, or the line that refuses one of them.
struct MemberSizes {
    std::vector<std::int64_t> sectors; // per slot; 0 for an absent member
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    std::size_t smallestSlot = 0;
    std::string refusal; // "cannot use member 2 (/dev/sdb): ...", "member 1 (a.img) is empty"
};

// Measures every member (an empty path is an absent slot, skipped). Refuses a member that
// cannot be measured, is empty, or is larger than 2^48 sectors (kLargestSectors).
MemberSizes MeasureMembers(const std::vector<std::string>& paths);

} // namespace orvane::cli
