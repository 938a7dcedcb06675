#pragma once

#include <cstddef>

namespace orvane::posix {

// Writes all `length` bytes to fd, going on after short writes and interrupted calls.
// Returns 0, or the errno of the write that failed (ENOSPC for a write that took nothing, so
// a file that stops growing is never spun on). `written`, when given, receives the bytes that
// went out: all of them on success, the part before the failure otherwise.
int WriteAll(int fd, const void* data, std::size_t length, std::size_t* written = nullptr);

} // namespace orvane::posix
