/*
 * Writes a stream of rows to one output file, to standard output, or to numbered fragments of a
 * size limit. Open starts the first file, BeginRow switches fragments before a row once the limit
 * is reached, WriteChunk collects bytes in a buffer that Flush writes out, and Finish closes the
 * last fragment. The first error is kept and stops every later write.
 */
#include "FragmentFileSink.h"

#include "engine/OutputMemberCheck.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orvane::linearize {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

} // namespace

FragmentFileSink::FragmentFileSink(std::string outputPath, std::int64_t fragmentBytes,
                                   std::vector<std::string> memberPaths)
    : outputPath_(std::move(outputPath)), fragmentLimit_(fragmentBytes),
      memberPaths_(std::move(memberPaths)), buffer_(kBufferBytes) {}

FragmentFileSink::~FragmentFileSink() {
    // Standard output and descriptors at or below it are never closed here.
    if (fd_ > STDOUT_FILENO) {
        ::close(fd_);
    }
}

// Replaces the path's last three characters with the number, padded to three digits: "out.001"
// with 2 gives "out.002", and with 1234 gives "out.1234". A path shorter than three characters is
// replaced whole.
std::string FragmentFileSink::NextFragmentName(const std::string& path, std::uint32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + digits;
}

void FragmentFileSink::Fail(const std::string& what, int error) {
    // Only the first failure is kept, so the cause is not overwritten by what followed it.
    if (error_.empty()) {
        error_ = what + ": " + std::system_category().message(error);
    }
}

bool FragmentFileSink::Open() {
    // Standard output is never split into fragments, and BeginRow checks for "-" too.
    if (outputPath_ == "-") {
        fd_ = STDOUT_FILENO;
        fragmentPaths_.push_back("-");
        return true;
    }
    return OpenFragment(outputPath_);
}

bool FragmentFileSink::OpenFragment(const std::string& path) {
    // Every fragment, not only the first, is refused when it is one of the members being read.
    const std::string reason = CheckOutputIsNotMember(path, memberPaths_);
    if (!reason.empty()) {
        error_ = reason;
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail("cannot create " + path, errno);
        return false;
    }
    fd_ = fd;
    fragmentBytes_ = 0;
    fragmentPaths_.push_back(path);
    return true;
}

bool FragmentFileSink::Flush() {
    std::size_t done = 0;
    while (done < buffered_) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffered_ - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that returns zero is reported as lack of space.
            Fail("cannot write " + fragmentPaths_.back(), n < 0 ? errno : ENOSPC);
            // What did reach the file stays counted; the rest is dropped with the failure.
            bytesStored_ += static_cast<std::int64_t>(done);
            buffered_ = 0;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    bytesStored_ += static_cast<std::int64_t>(buffered_);
    buffered_ = 0;
    return true;
}

bool FragmentFileSink::CloseFragment() {
    if (fd_ < 0) {
        return true;
    }
    bool ok = Flush();
    if (fd_ != STDOUT_FILENO) {
        // A close error is reported only when the flush succeeded, so the earlier error stays the
        // one kept.
        if (::close(fd_) != 0 && ok) {
            Fail("cannot write " + fragmentPaths_.back(), errno);
            ok = false;
        }
    }
    fd_ = -1;
    return ok;
}

bool FragmentFileSink::BeginRow() {
    if (Failed() || fd_ < 0) {
        return false;
    }
    // Fragments change only at a row's start, so a fragment can pass the limit by up to one row.
    if (fragmentLimit_ <= 0 || outputPath_ == "-" || fragmentBytes_ < fragmentLimit_) {
        return true;
    }
    if (!CloseFragment()) {
        return false;
    }
    const std::string next = NextFragmentName(fragmentPaths_.back(), fragmentNumber_++);
    return OpenFragment(next);
}

bool FragmentFileSink::WriteChunk(const std::byte* data, std::size_t length) {
    if (Failed() || fd_ < 0) {
        return false;
    }
    // The buffer is flushed only when the chunk would not fit behind what is already held.
    if (buffered_ + length > buffer_.size() && !Flush()) {
        return false;
    }
    std::memcpy(buffer_.data() + buffered_, data, length);
    buffered_ += length;
    // This counts bytes accepted into the fragment, whether or not they have reached the file yet.
    fragmentBytes_ += static_cast<std::int64_t>(length);
    return true;
}

void FragmentFileSink::Finish() {
    // The result is not returned, and a failure stays in the kept error for the caller to read.
    CloseFragment();
}

} // namespace orvane::linearize
