/*
 * Fills a buffer from a file at a given offset with repeated pread calls, each asking for what is
 * left, at the offset plus the bytes already read.
 */
#include "orvane/posix/ReadAll.h"

#include <cerrno>
#include <unistd.h>

namespace orvane::posix {

int ReadAllAt(int fd, void* data, std::size_t length, std::uint64_t offset, std::size_t* got) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    int error = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd, bytes + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        // A zero read is the end of the file: the loop stops with error 0 and done below length.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (got != nullptr)
        *got = done;
    return error;
}

} // namespace orvane::posix
