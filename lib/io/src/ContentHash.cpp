/*
 * Hashes bytes into a 64-bit value, renders it as hex, and hashes a stretch of an open file,
 * giving "x" for a failed read.
 */
#include "orvane/io/ContentHash.h"

#include "orvane/posix/ReadAll.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace orvane {

// Each byte is XORed in and the hash then multiplied by the constant, so passing an earlier result
// continues that hash.
std::uint64_t ContentHash(const void* data, std::size_t length, std::uint64_t hash) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string ContentHashText(std::uint64_t hash) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// A short read at the end hashes only the bytes actually got.
std::string ContentHashAt(int fd, std::uint64_t at, std::size_t length) {
    std::vector<unsigned char> bytes(length);
    std::size_t got = 0;
    if (posix::ReadAllAt(fd, bytes.data(), bytes.size(), at, &got) != 0)
        return "x";
    return ContentHashText(ContentHash(bytes.data(), got));
}

} // namespace orvane
