/*
 * Writes one fragment file through a buffer while holding a pending run of caller bytes. Append
 * only records where the bytes are, and extends the run while each call continues it in memory.
 * Release copies a finished run into the buffer or writes a large one directly, and Flush and
 * WriteAll pass bytes to the descriptor. The first refused write sets failed_, which every later
 * step checks.
 */
#include "FragmentFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

FragmentFile::FragmentFile() : buffer_(new std::byte[kBufferBytes]) {}

FragmentFile::~FragmentFile() {
    Close();
}

bool FragmentFile::Open(const std::string& path) {
    // When the open file cannot be closed cleanly, no new file is opened.
    if (fd_ >= 0 && !Close())
        return false;
    failed_ = false;
    lastError_ = 0;
    buffered_ = 0;
    run_ = nullptr;
    runLength_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool FragmentFile::Append(const std::byte* data, std::size_t length) {
    if (fd_ < 0) {
        lastError_ = EBADF;
        return false;
    }
    if (failed_)
        return false;
    // Only a pointer is kept, so the caller's bytes must stay valid until a non-adjacent Append or
    // Close releases them. Example: 4096 bytes at p, then 4096 at p + 4096, make one run of 8192.
    if (run_ != nullptr && data == run_ + runLength_) {
        runLength_ += length;
        return true;
    }
    if (!Release())
        return false;
    run_ = data;
    runLength_ = length;
    return true;
}

bool FragmentFile::Release() {
    if (run_ == nullptr)
        return !failed_;
    const std::byte* data = run_;
    const std::size_t length = runLength_;
    run_ = nullptr;
    runLength_ = 0;
    if (failed_)
        return false;
    // A run of at least kDirectBytes skips the copy. The buffer is flushed first so the file keeps
    // the bytes in order.
    if (length >= kDirectBytes)
        return Flush() && WriteAll(data, length);
    if (buffered_ + length > kBufferBytes && !Flush())
        return false;
    std::memcpy(buffer_.get() + buffered_, data, length);
    buffered_ += length;
    return true;
}

bool FragmentFile::Close() {
    if (fd_ < 0)
        return true;
    // Skipped once a write has failed, so lastError_ keeps that write's errno. The descriptor is
    // closed either way.
    const bool flushed = !failed_ && Release() && Flush();
    // close() can be the first to report a failed write-back (network and some local file
    // systems), so its answer counts too.
    const bool closed = ::close(fd_) == 0;
    if (!closed && flushed)
        lastError_ = errno;
    fd_ = -1;
    buffered_ = 0;
    run_ = nullptr;
    runLength_ = 0;
    return flushed && closed;
}

bool FragmentFile::Flush() {
    const std::size_t pending = buffered_;
    // Cleared before the write, so a failed write drops these bytes and never writes them later.
    buffered_ = 0;
    return WriteAll(buffer_.get(), pending);
}

bool FragmentFile::WriteAll(const std::byte* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd_, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            lastError_ = errno;
            failed_ = true;
            return false;
        }
        if (written == 0) { // a regular file never does this; do not spin on it
            lastError_ = ENOSPC;
            failed_ = true;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace orvane
