#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane {

inline constexpr std::int64_t kMiB = 1024 * 1024;

// A destination has room for a fragment when at least this many whole MiB are free for the
// caller (more than 679).
inline constexpr std::int64_t kMinFreeMiB = 680;

// Free bytes available to the calling user in the file system holding folder
// (statvfs: f_bavail x f_frsize), or nothing when the folder cannot be queried.
std::optional<std::int64_t> FreeBytesAvailable(const std::string& folder);

// How free space is measured; tests and tools put in their own figures.
using FreeSpaceQuery = std::function<std::optional<std::int64_t>(const std::string& folder)>;

// "(23 MiB free, 24 MiB needed)": free space against a need, in whole MiB.
std::string RoomFigures(std::optional<std::int64_t> freeBytes, std::int64_t neededMiB);

// The free-space test of the arrangement writer and the output choice: does the folder of a
// file path have room for one more fragment?
class FreeSpaceTest {
public:
    explicit FreeSpaceTest(std::int64_t minFreeMiB = kMinFreeMiB,
                           FreeSpaceQuery query = FreeBytesAvailable);

    // True when the free bytes of the folder of path (posix::FolderOf), divided by 1 MiB and
    // truncated, are at least the floor. A folder that cannot be queried has no room.
    bool HasRoomForFragment(const std::string& path) const;

    std::int64_t MinFreeMiB() const { return minFreeMiB_; }

private:
    std::int64_t minFreeMiB_;
    FreeSpaceQuery query_;
};

} // namespace orvane
