#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// The hash by which a map and a member's fingerprint name what a stretch of a file or disk
// holds: 64-bit FNV-1a, shown as 16 hexadecimal digits. It tells one content from another that
// chance or a mix-up put in its place; it is no seal against someone forging bytes on purpose
// (the file's identity is checked besides).
inline constexpr std::uint64_t kContentHashStart = 14695981039346656037ull;

// The hash of data, going on from `hash` (a stretch hashed in parts gives the hash of the
// whole when each part starts from the one before).
std::uint64_t ContentHash(const void* data, std::size_t length,
                          std::uint64_t hash = kContentHashStart);

// "%016x" of a hash.
std::string ContentHashText(std::uint64_t hash);

// The hash text of `length` bytes of fd at `at` (fewer where it ends first), or "x" when they
// cannot be read.
std::string ContentHashAt(int fd, std::uint64_t at, std::size_t length);

} // namespace orvane
