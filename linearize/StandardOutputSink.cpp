/*
 * Collects output in one heap buffer of kBufferBytes and writes it to standard output only when a
 * new chunk would not fit, or when Flush is called. The first write error is kept in error_, and
 * from then on every WriteChunk fails. Failure turns that error into one line. bytesStored_ counts
 * only the bytes the system accepted.
 */
#include "StandardOutputSink.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>

namespace orvane::linearize {

StandardOutputSink::StandardOutputSink() : buffer_(new std::byte[kBufferBytes]) {}

bool StandardOutputSink::WriteChunk(const std::byte* data, std::size_t length) {
    // Once error_ is set, nothing more is buffered. A chunk that would overflow the buffer first
    // flushes what is already held.
    if (error_ != 0 || (buffered_ + length > kBufferBytes && !Flush()))
        return false;
    std::memcpy(buffer_.get() + buffered_, data, length);
    buffered_ += length;
    return true;
}

std::string StandardOutputSink::Failure() const {
    if (error_ == 0)
        return {};
    return "cannot write standard output: " + std::system_category().message(error_);
}

bool StandardOutputSink::Flush() {
    std::size_t done = 0;
    while (error_ == 0 && done < buffered_) {
        const ssize_t n = ::write(STDOUT_FILENO, buffer_.get() + done, buffered_ - done);
        // An interrupted write (EINTR) is retried, and a partial write carries on from where it
        // stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error_ = n < 0 ? errno : ENOSPC; // a write of 0 bytes: do not spin on it
        else
            done += static_cast<std::size_t>(n);
    }
    bytesStored_ += static_cast<std::int64_t>(done);
    // The buffer is emptied even after a failure, so any unwritten bytes are discarded and only
    // done counts as stored.
    buffered_ = 0;
    return error_ == 0;
}

} // namespace orvane::linearize
