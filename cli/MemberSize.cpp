#include "MemberSize.h"

#include "ArrayOptions.h"
#include "posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane::cli {
namespace {

// Why a file of this type cannot be a member; empty for a disk or an image file.
std::string WrongType(mode_t mode) {
    if (S_ISBLK(mode) || S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "a pipe (FIFO), not a disk or an image file";
    if (S_ISCHR(mode))
        return "a character device, not a disk or an image file";
    if (S_ISDIR(mode))
        return "a folder, not a disk or an image file";
    return "not a disk or an image file";
}

std::string MemberName(std::size_t slot, const std::string& path) {
    return "member " + std::to_string(slot + 1) + " (" + path + ")";
}

} // namespace

MemberSize QueryMemberSize(const std::string& path) {
    MemberSize size;
    // The type is looked at before anything is opened: opening a FIFO would wait for a
    // writer, a terminal or tape device has effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        size.error = std::system_category().message(errno);
        return size;
    }
    if (size.error = WrongType(info.st_mode); !size.error.empty())
        return size;
    // Never waits, should the name have become a FIFO since.
    const posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0) {
        size.error = std::system_category().message(errno);
        return size;
    }
    if (size.error = WrongType(info.st_mode); !size.error.empty())
        return size;
    if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd.Get(), BLKGETSIZE64, &bytes) != 0)
            size.error = std::system_category().message(errno);
        else
            size.sectors = static_cast<std::int64_t>(bytes / 512);
    } else {
        size.sectors = info.st_size / 512;
    }
    return size;
}

MemberSizes MeasureMembers(const std::vector<std::string>& paths) {
    MemberSizes sizes;
    sizes.sectors.assign(paths.size(), 0);
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        if (paths[slot].empty())
            continue;
        const MemberSize size = QueryMemberSize(paths[slot]);
        if (!size.error.empty()) {
            sizes.refusal = "cannot use " + MemberName(slot, paths[slot]) + ": " + size.error;
            return sizes;
        }
        if (size.sectors == 0) {
            sizes.refusal = MemberName(slot, paths[slot]) + " is empty";
            return sizes;
        }
        if (static_cast<std::uint64_t>(size.sectors) > kLargestSectors) {
            sizes.refusal = MemberName(slot, paths[slot]) +
                            " is larger than 2^48 sectors (128 PiB), more than this program takes";
            return sizes;
        }
        sizes.sectors[slot] = size.sectors;
        if (size.sectors < sizes.smallest) {
            sizes.smallest = size.sectors;
            sizes.smallestSlot = slot;
        }
    }
    return sizes;
}

} // namespace orvane::cli
