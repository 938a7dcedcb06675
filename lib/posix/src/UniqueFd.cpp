#include "orvane/posix/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

namespace orvane::posix {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int UniqueFd::Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::Reset(int fd) noexcept {
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

int UniqueFd::Close() noexcept {
    const int fd = Release();
    // Linux releases the descriptor even when close() fails, EINTR included: never retry.
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

} // namespace orvane::posix
