/*
 * Measures a folder's free space, words it beside a needed figure, and lets FreeSpaceTest refuse a
 * fragment whose folder holds less than a floor in whole MiB, asking through the query it was
 * given.
 */
#include "orvane/output/FreeSpace.h"

#include "orvane/posix/PathParts.h"

#include <sys/statvfs.h>
#include <utility>

namespace orvane {

std::optional<std::int64_t> FreeBytesAvailable(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0)
        return std::nullopt;
    // Blocks free to unprivileged users, times the fragment size.
    return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

std::string RoomFigures(std::optional<std::int64_t> freeBytes, std::int64_t neededMiB) {
    return "(" +
           (freeBytes ? std::to_string(*freeBytes / kMiB) + " MiB free" : "free space unknown") +
           ", " + std::to_string(neededMiB) + " MiB needed)";
}

FreeSpaceTest::FreeSpaceTest(std::int64_t minFreeMiB, FreeSpaceQuery query)
    : minFreeMiB_(minFreeMiB), query_(std::move(query)) {}

bool FreeSpaceTest::HasRoomForFragment(const std::string& path) const {
    const std::optional<std::int64_t> freeBytes = query_(posix::FolderOf(path));
    // Space that cannot be measured counts as no room.
    if (!freeBytes)
        return false;
    // Whole MiB only: 680 MiB less one byte counts as 679 and is refused.
    return *freeBytes / kMiB >= minFreeMiB_;
}

} // namespace orvane
