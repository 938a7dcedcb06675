/*
 * Wraps one non-blocking, close-on-exec pipe that carries a reply spliced from a member device.
 * Open requires the kernel to grant at least the asked size, and Empty drains leftovers so the
 * pipe can be reused.
 */
#include "orvane/view/ReplyPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvane::view {

ReplyPipe::~ReplyPipe() {
    Close();
}

void ReplyPipe::Close() {
    if (readFd_ >= 0)
        ::close(readFd_);
    if (writeFd_ >= 0)
        ::close(writeFd_);
    readFd_ = writeFd_ = -1;
}

bool ReplyPipe::Open(std::size_t capacityBytes) {
    Close();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    const int capacity = ::fcntl(writeFd_, F_SETPIPE_SZ, static_cast<int>(capacityBytes));
    if (capacity < 0 || static_cast<std::size_t>(capacity) < capacityBytes) {
        Close();
        return false;
    }
    return true;
}

bool ReplyPipe::Empty() {
    if (readFd_ < 0)
        return false;
    char scratch[16384];
    for (;;) {
        int held = 0;
        if (::ioctl(readFd_, FIONREAD, &held) != 0)
            break;
        if (held == 0)
            return true;
        // A failed read other than an interrupt closes the pipe, so it is not offered again.
        if (::read(readFd_, scratch, sizeof scratch) < 0 && errno != EINTR)
            break;
    }
    Close();
    return false;
}

} // namespace orvane::view
