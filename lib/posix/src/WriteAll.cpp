/*
 * Pushes a whole buffer through write() in a loop, resuming each time at the first byte not yet
 * taken.
 */
#include "orvane/posix/WriteAll.h"

#include <cerrno>
#include <unistd.h>

namespace orvane::posix {

int WriteAll(int fd, const void* data, std::size_t length, std::size_t* written) {
    const char* next = static_cast<const char*>(data);
    std::size_t done = 0;
    int error = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, next + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing counts as ENOSPC, since trying it again could loop
            // forever.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (written != nullptr)
        *written = done;
    return error;
}

} // namespace orvane::posix
