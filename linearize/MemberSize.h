#pragma once

#include <cstdint>
#include <string>

namespace orvane::linearize {

// Size of a member in whole sectors, or the reason it cannot be read.
struct MemberSize {
    std::int64_t sectors = 0;
    std::string error; // empty on success
};

// Opens path read-only and asks its size: a block device's capacity, a file's length
// (a final partial sector is not counted). A FIFO, a character device or a folder is refused
// (error says what it is) before anything is opened, so nothing ever waits on it.
MemberSize QueryMemberSize(const std::string& path);

} // namespace orvane::linearize
