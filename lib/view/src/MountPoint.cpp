/*
 * Checks that a folder is fit to be a mount point and keeps O_PATH descriptors to it and to its
 * parent, so that the later mount, its check and the unmount reach the folder that was checked
 * instead of looking its name up again. Open comes first and fills given_, name_, parent_, point_
 * and pointMount_, on which the other methods rely. Around a mount, MountIds takes the table
 * before, CheckMounted confirms the new mount sits on the checked folder, and UnmountStray removes
 * it when it does not. Mount ids and details come from /proc/self/fdinfo and /proc/self/mountinfo.
 */
#include "orvane/view/MountPoint.h"

#include "orvane/view/MountHolders.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane::view {

namespace {

std::string SystemText(int error) {
    return std::system_category().message(error);
}

// A path through /proc that reaches whatever the descriptor holds, whatever its name is by now.
std::string FdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Where an open descriptor leads now, as an absolute path.
std::string PathOf(int fd) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(FdPath(fd).c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The mount an open descriptor lies in, from the kernel's own record of the descriptor: no
// question reaches the file system (a view not yet served would never answer).
std::uint64_t MountIdOf(int fd) {
    // Reads a line such as "mnt_id:\t27", where stoull skips the tab; returns 0 when there is no
    // such line, which callers treat as failure.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string line; std::getline(info, line);) {
        if (line.starts_with("mnt_id:"))
            return std::stoull(line.substr(7));
    }
    return 0;
}

struct MountEntry {
    std::uint64_t id = 0;
    std::uint64_t parent = 0;
    std::string point;
    std::string type;
    std::string superOptions;
};

std::vector<MountEntry> MountTable() {
    std::vector<MountEntry> entries;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        MountEntry entry;
        std::string device, root, point, field, source;
        // After the five fixed fields come optional fields up to a lone "-", then type, source and
        // super options.
        fields >> entry.id >> entry.parent >> device >> root >> point;
        while (fields >> field && field != "-") {
        }
        fields >> entry.type >> source >> entry.superOptions;
        entry.point = UnescapeMountInfoField(point);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// A view's own mounts: this program's file system type, mounted by this user.
bool OursByType(const MountEntry& entry) {
    const std::string user = "user_id=" + std::to_string(::geteuid());
    const std::string options = "," + entry.superOptions + ",";
    // Both sides are wrapped in commas so user_id=10 does not match user_id=100;
    // "rw,user_id=1000,group_id=1000" matches for uid 1000.
    return entry.type == "fuse.raid-mount" && options.find("," + user + ",") != std::string::npos;
}

// Whether another user than me may be in the group: listed in it, or having it as their own.
bool GroupHasOthers(gid_t gid, uid_t me) {
    // A listed member with no account counts as another user; otherwise the password database is
    // scanned for accounts whose primary group this is.
    if (const group* entry = ::getgrgid(gid)) {
        for (char** member = entry->gr_mem; *member != nullptr; ++member) {
            const passwd* account = ::getpwnam(*member);
            if (account == nullptr || account->pw_uid != me)
                return true;
        }
    }
    bool others = false;
    ::setpwent();
    while (const passwd* account = ::getpwent()) {
        if (account->pw_gid == gid && account->pw_uid != me) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

// Whether a user other than me (or root) can add, remove or rename entries of the folder.
bool OthersCanWrite(const struct stat& folder, uid_t me) {
    // A folder owned by me or root with no other-write right, and no group-write right shared with
    // another user, gives false.
    if (folder.st_uid != me && folder.st_uid != 0)
        return true; // its owner may give itself the right at any time
    if ((folder.st_mode & S_IWOTH) != 0)
        return true;
    return (folder.st_mode & S_IWGRP) != 0 && GroupHasOthers(folder.st_gid, me);
}

// Runs fusermount3 -u with its error output discarded; exit code 127 stands for a failed exec. Any
// outcome but exit status 0, a failed fork included, comes back as EBUSY.
int FusermountUnmount(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execlp("fusermount3", "fusermount3", "-u", "-q", "--", path.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
        return 0;
    return EBUSY;
}

} // namespace

std::string MountPoint::Open(const std::string& given) {
    given_ = given;
    std::string path = given;
    // Trailing slashes go first: "/mnt/view/" becomes "/mnt/view", with parent /mnt and name view;
    // "view" alone has parent ".", and "/view" has parent "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path == "/")
        return "/ cannot be a mount point";
    const std::size_t slash = path.rfind('/');
    const std::string parentPath =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_ == "." || name_ == "..")
        return given + ": name the mount point by its own folder name, not by " + name_;
    const std::string stale = given +
                              " is a stale mount: a view (or another FUSE file system) there "
                              "ended without being unmounted. Clear it with: fusermount3 -u " +
                              given;

    parent_.Reset(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!parent_.IsOpen())
        return given + ": " + SystemText(errno);
    struct stat entry {};
    // AT_SYMLINK_NOFOLLOW reports a link as a link; ENOTCONN comes from a FUSE mount whose program
    // has ended.
    if (::fstatat(parent_.Get(), name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOTCONN ? stale : given + ": " + SystemText(errno);
    if (S_ISLNK(entry.st_mode))
        return given + " is a symbolic link: give the folder itself as the mount point";
    if (!S_ISDIR(entry.st_mode))
        return given + " is not a folder";
    point_.Reset(
        ::openat(parent_.Get(), name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!point_.IsOpen())
        return given + ": " + SystemText(errno);
    // statfs always asks the file system's program, where stat may answer from the kernel's
    // cache of the folder's attributes: a view left behind by a run that was killed answers
    // ENOTCONN.
    struct statfs fs {};
    // Other fstatfs errors pass here; only ENOTCONN refuses.
    if (::fstatfs(point_.Get(), &fs) != 0 && errno == ENOTCONN)
        return stale;
    struct stat info {};
    struct stat folder {};
    if (::fstat(point_.Get(), &info) != 0 || ::fstat(parent_.Get(), &folder) != 0)
        return given + ": " + SystemText(errno);
    // The opened folder must be the entry fstatat saw, so a swap between the two calls is refused.
    if (info.st_dev != entry.st_dev || info.st_ino != entry.st_ino)
        return given + " was replaced while it was checked";
    pointMount_ = MountIdOf(point_.Get());
    // A folder with something mounted on it opens as the root of that mount, with its own mount
    // id; nothing is mounted there when it shares its parent's mount and device and is not the
    // parent's own inode.
    if (pointMount_ == 0 || pointMount_ != MountIdOf(parent_.Get()) ||
        info.st_dev != folder.st_dev || info.st_ino == folder.st_ino)
        return given +
               " already has a file system mounted on it (a view still running there ends with "
               "fusermount3 -u " +
               given + ")";

    // Whoever can write the folder it lies in can put a link in its place between any check
    // and any later use of the name; in a sticky folder only the entry's owner can.
    const uid_t me = ::geteuid();
    if (OthersCanWrite(folder, me)) {
        // In a sticky folder owned by me or root, such as a mode 1777 /tmp owned by root, the
        // mount point is accepted only if it is mine.
        const bool sticky =
            (folder.st_mode & S_ISVTX) != 0 && (folder.st_uid == me || folder.st_uid == 0);
        const std::string where = PathOf(parent_.Get());
        if (!sticky)
            return given + " lies in " + where +
                   ", a folder another user can write: use a mount point in a folder only you "
                   "can change";
        if (info.st_uid != me)
            return given + " belongs to another user and lies in the shared folder " + where +
                   ": use a folder of your own as the mount point";
    }
    return {};
}

std::string MountPoint::MountTarget() const {
    // Root mounts through the /proc path of the held descriptor; a user gives the resolved name,
    // since fusermount3 runs as a process of its own, where this /proc/self path would not lead to
    // the folder.
    return ::geteuid() == 0 ? FdPath(point_.Get()) : Resolved();
}

std::set<std::uint64_t> MountPoint::MountIds() {
    std::set<std::uint64_t> ids;
    for (const MountEntry& entry : MountTable())
        ids.insert(entry.id);
    return ids;
}

// The name is opened again and must now lead to a new mount: not the folder's old mount, not in
// the table taken before, a child of the folder's mount at the resolved path, and of this
// program's type for this user. Empty when all hold.
std::string MountPoint::CheckMounted(const std::set<std::uint64_t>& before) const {
    const posix::UniqueFd root(
        ::openat(parent_.Get(), name_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const std::uint64_t id = root.IsOpen() ? MountIdOf(root.Get()) : 0;
    const std::string elsewhere =
        "the view was not mounted on the folder " + given_ + " that was checked";
    if (id == 0 || id == pointMount_ || before.contains(id))
        return elsewhere;
    const std::string point = Resolved();
    for (const MountEntry& entry : MountTable()) {
        if (entry.id == id)
            return entry.parent == pointMount_ && entry.point == point && OursByType(entry)
                       ? std::string()
                       : elsewhere;
    }
    return elsewhere;
}

bool MountPoint::UnmountStray(const std::set<std::uint64_t>& before) const {
    std::vector<MountEntry> strays;
    for (const MountEntry& entry : MountTable()) {
        if (!before.contains(entry.id) && OursByType(entry))
            strays.push_back(entry);
    }
    // Unmounts only when exactly one new mount of this type appeared, so it never chooses among
    // several; true when that unmount succeeded.
    if (strays.size() != 1)
        return false;
    if (::geteuid() == 0)
        return ::umount2(strays.front().point.c_str(), UMOUNT_NOFOLLOW) == 0;
    return FusermountUnmount(strays.front().point) == 0;
}

int MountPoint::Unmount() const {
    if (::geteuid() == 0) {
        // As root the unmount goes through the parent's descriptor, and UMOUNT_NOFOLLOW refuses a
        // link put in place of the name; the result is 0 or errno.
        const std::string path = FdPath(parent_.Get()) + "/" + name_;
        return ::umount2(path.c_str(), UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
    }
    return FusermountUnmount(Resolved());
}

std::string MountPoint::Resolved() const {
    const std::string folder = PathOf(parent_.Get());
    // Rebuilds the path from where the parent is now; at the root it avoids a doubled slash.
    return folder == "/" ? "/" + name_ : folder + "/" + name_;
}

std::string MountPoint::Inside(const std::string& name) const {
    // A path to a file inside the mounted view through the parent's descriptor, such as
    // /proc/self/fd/5/view/volume.img.
    return FdPath(parent_.Get()) + "/" + name_ + "/" + name;
}

} // namespace orvane::view
