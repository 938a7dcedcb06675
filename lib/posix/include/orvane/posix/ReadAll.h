#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::posix {

// Reads `length` bytes of fd at `offset` (pread), going on after short reads and interrupted
// calls, until all are read or the file ends. Returns 0, or the errno of the read that failed.
// `got`, when given, receives the bytes read: all of them, fewer where the file ended first,
// the part before a failure.
int ReadAllAt(int fd, void* data, std::size_t length, std::uint64_t offset,
              std::size_t* got = nullptr);

} // namespace orvane::posix
