/*
 * Writes an output file through an adopted descriptor and merges appends. An append whose bytes
 * begin where the previous run ended only lengthens the pending run. Each other append first
 * releases that run, either into a fixed buffer or, when the run is large, straight to the file
 * after the buffer is flushed. Because only a pointer is kept, each run's bytes must stay alive
 * until the next non-adjacent Append, Sync or Close. After a write or sync fails, the file refuses
 * work until another descriptor is adopted, and written_ counts only the bytes the system
 * accepted.
 */
#include "orvane/output/FragmentFile.h"

#include "orvane/posix/WriteAll.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace orvane {

FragmentFile::FragmentFile() : buffer_(new std::byte[kBufferBytes]) {}

FragmentFile::~FragmentFile() {
    Close();
}

// Closing the current descriptor first writes out its pending bytes. If that close fails, the call
// returns false without adopting fd.
bool FragmentFile::Adopt(posix::UniqueFd fd) {
    if (fd_.IsOpen() && !Close())
        return false;
    failed_ = false;
    lastError_ = 0;
    written_ = 0;
    buffered_ = 0;
    run_ = nullptr;
    runLength_ = 0;
    fd_ = std::move(fd);
    return true;
}

bool FragmentFile::Append(const std::byte* data, std::size_t length) {
    if (!fd_.IsOpen()) {
        lastError_ = EBADF;
        return false;
    }
    if (failed_)
        return false;
    // Adjacent memory joins runs: a 100-byte run at p followed by Append(p + 100, 50) becomes one
    // 150-byte run, and nothing is copied yet.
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
    // Flushing first keeps buffered bytes ahead of the large run in the file.
    if (length >= kDirectBytes)
        return Flush() && Write(data, length);
    if (buffered_ + length > kBufferBytes && !Flush())
        return false;
    std::memcpy(buffer_.get() + buffered_, data, length);
    buffered_ += length;
    return true;
}

bool FragmentFile::Sync() {
    if (!fd_.IsOpen() || failed_ || !Release() || !Flush())
        return false;
    // A device or pipe that cannot be synced has nothing more to wait for.
    if (::fdatasync(fd_.Get()) != 0 && errno != EINVAL && errno != EROFS) {
        lastError_ = errno;
        failed_ = true;
        return false;
    }
    return true;
}

bool FragmentFile::Close(bool sync) {
    if (!fd_.IsOpen())
        return true;
    // Without sync the same release and flush happen, just without fdatasync.
    const bool flushed = sync ? Sync() : !failed_ && Release() && Flush();
    // close() can be the first to report a failed write-back (network and some local file
    // systems), so its answer counts too.
    const int closeError = fd_.Close();
    if (closeError != 0 && flushed)
        lastError_ = closeError;
    buffered_ = 0;
    run_ = nullptr;
    runLength_ = 0;
    return flushed && closeError == 0;
}

bool FragmentFile::Flush() {
    const std::size_t pending = buffered_;
    buffered_ = 0;
    return Write(buffer_.get(), pending);
}

bool FragmentFile::Write(const std::byte* data, std::size_t length) {
    std::size_t done = 0;
    const int error = posix::WriteAll(fd_.Get(), data, length, &done);
    written_ += static_cast<std::int64_t>(done);
    if (error == 0)
        return true;
    lastError_ = error;
    failed_ = true;
    return false;
}

} // namespace orvane
