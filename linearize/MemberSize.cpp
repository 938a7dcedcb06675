/*
 * Finds how many whole 512-byte sectors a member holds by opening it read-only and asking the
 * kernel. A block device reports its capacity through BLKGETSIZE64, a regular file gives its
 * length through fstat, and anything else is an error. Every failure leaves sectors at 0 and puts
 * a message in error.
 */
#include "MemberSize.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane::linearize {

MemberSize QueryMemberSize(const std::string& path) {
    MemberSize size;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        size.error = std::system_category().message(errno);
        return size;
    }
    // From here the descriptor is closed on every path, including fstat and ioctl failures.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        size.error = std::system_category().message(errno);
    } else if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            size.error = std::system_category().message(errno);
        } else {
            // The capacity in bytes is rounded down to sectors: 1,000,000,000 bytes give
            // 1,953,125.
            size.sectors = static_cast<std::int64_t>(bytes / 512);
        }
    } else if (S_ISREG(info.st_mode)) {
        // A partial last sector is dropped, so a 1,000-byte image gives 1 sector.
        size.sectors = info.st_size / 512;
    } else {
        size.error = "not a disk or an image file";
    }
    ::close(fd);
    return size;
}

} // namespace orvane::linearize
