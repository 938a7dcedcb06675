/*
 * Buffers image bytes in memory and hands them to standard output in one write per full buffer. It
 * remembers the first write error, so every later call fails without writing.
 */
#include "StandardOutputSink.h"

#include "orvane/posix/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace orvane::linearize {

StandardOutputSink::StandardOutputSink() : buffer_(new std::byte[kBufferBytes]) {}

bool StandardOutputSink::WriteChunk(const std::byte* data, std::size_t length) {
    // A chunk that no longer fits flushes first; a failed flush leaves the chunk unstored.
    if (error_ != 0 || (buffered_ + length > kBufferBytes && !Flush()))
        return false;
    std::memcpy(buffer_.get() + buffered_, data, length);
    buffered_ += length;
    return true;
}

std::string StandardOutputSink::Failure() const {
    if (error_ == 0)
        return {};
    if (error_ == EPIPE)
        return "standard output was closed by the program reading it (" +
               std::system_category().message(error_) + ")";
    return "cannot write standard output: " + std::system_category().message(error_);
}

bool StandardOutputSink::Flush() {
    std::size_t done = 0;
    if (error_ == 0)
        error_ = posix::WriteAll(STDOUT_FILENO, buffer_.get(), buffered_, &done);
    // Counts only the accepted bytes, even when a write fails partway.
    bytesStored_ += static_cast<std::int64_t>(done);
    buffered_ = 0;
    return error_ == 0;
}

} // namespace orvane::linearize
