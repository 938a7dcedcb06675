#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace orvane::test {

// Byte comparisons through memcmp: std::equal on std::byte compares byte by byte, which the
// sanitizer build makes slow on images of megabytes.
inline bool SameBytes(const std::byte* a, const std::byte* b, std::size_t length) {
    return length == 0 || std::memcmp(a, b, length) == 0;
}

inline bool SameBytes(const std::vector<std::byte>& a, const std::vector<std::byte>& b) {
    return a.size() == b.size() && SameBytes(a.data(), b.data(), a.size());
}

} // namespace orvane::test
