#pragma once

#include "orvane/posix/UniqueFd.h"

#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>

namespace orvane::view {

// The folder a view is mounted on, held by descriptor from its check to its unmount: the
// folder it lies in and the folder itself are opened once, checked on the opened files, and
// every later step reaches them through those descriptors, so a name that is made to lead
// elsewhere after the check (a link, a renamed folder) steers nothing.
class MountPoint {
public:
    // Opens and checks the mount point as given. Empty, or the one line that says why the
    // view may not be mounted there: a link, not a folder, a stale or live mount on it, or a
    // folder another user can write it lies in (its entry there could be swapped), unless
    // that folder is sticky and the mount point is the caller's own.
    std::string Open(const std::string& given);

    // The mount target for the FUSE library: as root the checked folder itself
    // (/proc/self/fd/N, which mount(2) follows to that very folder); as a user its absolute
    // path now, since fusermount3 resolves the name in its own process.
    std::string MountTarget() const;

    // The mounts there are now, by mount ID: taken before mounting.
    static std::set<std::uint64_t> MountIds();

    // After mounting: empty when a new mount of the view sits on the checked folder; else why
    // not. Asks the view's file system nothing (it does not answer before it serves).
    std::string CheckMounted(const std::set<std::uint64_t>& before) const;

    // Takes away a mount of the view made since before that is not on the checked folder
    // (fusermount3 may have been led elsewhere); false when none could be told apart.
    bool UnmountStray(const std::set<std::uint64_t>& before) const;

    // Unmounts the view on the checked folder: as root by umount2 through the checked
    // folder it lies in, without following a link; as a user with fusermount3 -u on the
    // absolute path resolved from that folder. 0 or the errno (EBUSY: in use).
    int Unmount() const;

    // The absolute path of the mount point now, resolved from the checked descriptors.
    std::string Resolved() const;
    // A file of the mounted view, reached through the checked folder it lies in.
    std::string Inside(const std::string& name) const;
    // As the user gave it, for messages.
    const std::string& Given() const { return given_; }

private:
    std::string given_;
    std::string name_; // the last component
    posix::UniqueFd parent_;
    posix::UniqueFd point_;
    std::uint64_t pointMount_ = 0; // mount ID of the folder mounted over
};

} // namespace orvane::view
