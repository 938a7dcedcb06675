#include "orvane/cli/MemberSize.h"

#include "orvane/cli/ArrayOptions.h"
#include "orvane/io/StorageFootprint.h"
#include "orvane/posix/OpenChecked.h"
#include "orvane/posix/ShownText.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane::cli {
namespace {

std::string MemberName(std::size_t slot, const std::string& path) {
    return "member " + std::to_string(slot + 1) + " (" + posix::ShownName(path) + ")";
}

// Whether two members are, in part, the same storage: the same file or device under any name
// (a hard or symbolic link, /proc/self/fd), a partition and its disk, a loop device and its
// file. One member's image kept in a file system on another member is odd, but reading both
// harms nothing, so only what the members are is compared, not what they lie on.
bool SameStorage(const StorageFootprint& a, const StorageFootprint& b) {
    for (const StorageUnit& x : a.is) {
        for (const StorageUnit& y : b.is) {
            if (x.Overlaps(y))
                return true;
        }
    }
    return false;
}

} // namespace

MemberSize QueryMemberSize(const std::string& path) {
    MemberSize size;
    // The type is looked at before anything is opened: a terminal or tape device has effects
    // of its own when opened. The opening checks it again on what it opened and never waits,
    // should the name have become a FIFO since.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        size.error = std::system_category().message(errno);
        return size;
    }
    if (size.error = posix::MemberTypeProblem(info.st_mode); !size.error.empty())
        return size;
    posix::CheckedFile file = posix::OpenMemberFile(path);
    if (!file.IsOpen()) {
        size.error = file.Problem();
        return size;
    }
    if (S_ISBLK(file.info.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(file.fd.Get(), BLKGETSIZE64, &bytes) != 0) {
            size.error = std::system_category().message(errno);
            return size;
        }
        size.sectors = static_cast<std::int64_t>(bytes / 512);
    } else {
        size.sectors = file.info.st_size / 512;
    }
    size.fd = std::move(file.fd);
    return size;
}

std::vector<int> MemberSizes::Descriptors() const {
    std::vector<int> descriptors;
    for (const posix::UniqueFd& fd : opened)
        descriptors.push_back(fd.Get());
    return descriptors;
}

MemberSizes MeasureMembers(const std::vector<std::string>& paths, bool keepOpen,
                           const std::vector<std::string>& shownAs) {
    MemberSizes sizes;
    sizes.sectors.assign(paths.size(), 0);
    sizes.opened.resize(paths.size());
    std::vector<StorageFootprint> footprints(paths.size());
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        if (paths[slot].empty())
            continue;
        const std::string& name = slot < shownAs.size() ? shownAs[slot] : paths[slot];
        MemberSize size = QueryMemberSize(paths[slot]);
        if (!size.error.empty()) {
            sizes.refusal = "cannot use " + MemberName(slot, name) + ": " + size.error;
            return sizes;
        }
        if (size.sectors == 0) {
            sizes.refusal = MemberName(slot, name) + " is empty";
            return sizes;
        }
        if (static_cast<std::uint64_t>(size.sectors) > kLargestSectors) {
            sizes.refusal = MemberName(slot, name) +
                            " is larger than 2^48 sectors (128 PiB), more than this program takes";
            return sizes;
        }
        // What each member is, taken from the descriptor measured: one disk or file given
        // twice would be read as two members, and its data taken for another member's.
        if (struct stat info{}; ::fstat(size.fd.Get(), &info) == 0)
            footprints[slot] = FootprintOf(size.fd.Get(), info, paths[slot]);
        for (std::size_t earlier = 0; earlier < slot; ++earlier) {
            if (SameStorage(footprints[earlier], footprints[slot])) {
                const std::string& earlierName =
                    earlier < shownAs.size() ? shownAs[earlier] : paths[earlier];
                sizes.refusal = MemberName(earlier, earlierName) + " and " +
                                MemberName(slot, name) + " are the same disk or file";
                sizes.givenTwice = true;
                return sizes;
            }
        }
        sizes.sectors[slot] = size.sectors;
        if (keepOpen)
            sizes.opened[slot] = std::move(size.fd);
        if (size.sectors < sizes.smallest) {
            sizes.smallest = size.sectors;
            sizes.smallestSlot = slot;
        }
    }
    return sizes;
}

} // namespace orvane::cli
