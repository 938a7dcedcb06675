/*
 * Opens an output path for writing without following links or trusting whatever is at the name.
 * OpenOutputFile splits the path, opens the folder once, runs an optional folder check, and calls
 * TryOpen up to eight times; TryOpen works relative to that folder descriptor and returns false
 * when the name changed between two of its steps or after it removed a link or file to make room.
 * A regular file found there must have one link and belong to this user, and a FIFO or device is
 * taken only when the rules allow streams. The descriptor returned blocks again, and
 * ClearOutputFile then sets a regular file's mode to 0600 and empties it.
 */
#include "orvane/posix/OutputFile.h"

#include "orvane/posix/OpenChecked.h"
#include "orvane/posix/PathParts.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace orvane::posix {
namespace {

// O_NONBLOCK makes opening a FIFO with no reader fail at once with ENXIO instead of waiting.
constexpr int kOpenFlags = O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
constexpr mode_t kOwnerOnly = 0600;

constexpr const char* kLinkRefusal =
    "a symbolic link is there, and links are never followed for writing (remove the link or "
    "choose another name)";
constexpr const char* kHardLinkRefusal =
    "the file has other names (hard links) that writing it would change too (remove it or "
    "choose another name)";
constexpr const char* kOtherUserRefusal =
    "the file belongs to another user (remove it or choose another name)";

// Why an existing regular file may not simply be written over; empty when it may.
std::string ForeignFile(const struct stat& info) {
    // The link count is checked first, so a file of another user that has two names gets the
    // hard-link text.
    if (info.st_nlink > 1)
        return kHardLinkRefusal;
    if (info.st_uid != ::geteuid())
        return kOtherUserRefusal;
    return {};
}

// One attempt at opening `name` in `dir`. Returns false when the caller should try again (the
// name changed between two steps here).
bool TryOpen(int dir, const struct stat& folder, const std::string& name, const OutputRules& rules,
             OpenedOutput& out) {
    // Whatever is already at the name is opened first; an exclusive create is tried only when
    // nothing is there.
    int fd = ::openat(dir, name.c_str(), kOpenFlags);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes the create fail if another process made the name first, and that EEXIST
        // starts a new round.
        fd = ::openat(dir, name.c_str(), kOpenFlags | O_CREAT | O_EXCL, kOwnerOnly);
        if (fd < 0 && errno == EEXIST)
            return false; // something appeared there meanwhile: look again
        // Only a file made by this create counts as created, and created files skip the owner and
        // link checks below.
        out.created = fd >= 0;
    }
    if (fd < 0) {
        const int error = errno;
        struct stat there {};
        // The name itself is looked at without following it, so ELOOP from a symbolic link and
        // ENXIO from a FIFO can be told apart from other failures.
        const bool seen = ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (error == ELOOP && seen && S_ISLNK(there.st_mode)) {
            if (!rules.replaceName) {
                out.refusal = kLinkRefusal;
                return true;
            }
            // The link itself is removed, never its target; a name that is already gone counts as
            // removed, and the next round creates the file.
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
                out.error = errno;
                return true;
            }
            return false;
        }
        if (error == ENXIO && seen && S_ISFIFO(there.st_mode)) {
            if (!rules.allowStream) {
                out.refusal = "a pipe (FIFO) is there, not a regular file";
                return true;
            }
            // No reader yet: the FIFO is looked at without opening it for writing, and only
            // one that no other user can have put there or swap is waited on, as a shell's
            // redirection would wait; the waiting open goes through the very FIFO checked.
            const UniqueFd path(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat found {};
            if (!path.IsOpen() || ::fstat(path.Get(), &found) != 0) {
                out.error = errno;
                return true;
            }
            if (!S_ISFIFO(found.st_mode))
                return false; // changed meanwhile: look again
            if (std::string problem = StreamOutputProblem(found, folder); !problem.empty()) {
                out.refusal = std::move(problem);
                return true;
            }
            // ReopenSame opens for writing without O_NONBLOCK, so this is where the wait for a
            // reader happens.
            CheckedFile reopened = ReopenSame(path.Get(), O_WRONLY);
            if (!reopened.IsOpen()) {
                out.refusal = reopened.refusal;
                out.error = reopened.error;
                return true;
            }
            // Release hands the descriptor over, so reopened does not close it when it goes out of
            // scope.
            fd = reopened.fd.Release();
        } else {
            out.error = error;
            return true;
        }
    }
    // From here out owns fd, so every refusal below closes it through Reset.
    out.fd.Reset(fd);
    if (::fstat(fd, &out.info) != 0) {
        out.error = errno;
        out.fd.Reset();
        return true;
    }
    if (S_ISREG(out.info.st_mode)) {
        if (out.created)
            return true;
        const std::string foreign = ForeignFile(out.info);
        if (foreign.empty())
            return true;
        out.fd.Reset();
        if (!rules.replaceName) {
            out.refusal = foreign;
            return true;
        }
        // A foreign file is unlinked, not written over, so its other names and its owner keep the
        // old content; the next round creates a new file.
        if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            out.error = errno;
            return true;
        }
        return false;
    }
    // A terminal is refused before the stream rules, even when streams are allowed.
    if (::isatty(fd)) {
        out.refusal = "a terminal";
    } else if (!(S_ISFIFO(out.info.st_mode) || S_ISBLK(out.info.st_mode) ||
                 S_ISCHR(out.info.st_mode))) {
        out.refusal = "not a regular file";
    } else if (!rules.allowStream) {
        out.refusal = "a device or pipe is there, not a regular file";
    } else {
        // An empty answer accepts the FIFO or device with the descriptor left open.
        out.refusal = StreamOutputProblem(out.info, folder);
    }
    if (!out.refusal.empty())
        out.fd.Reset();
    return true;
}

} // namespace

std::string OpenedOutput::Problem() const {
    if (!refusal.empty())
        return refusal;
    return std::system_category().message(error);
}

OpenedOutput OpenOutputFile(const std::string& path, const OutputRules& rules) {
    OpenedOutput out;
    const std::string name = FileNameOf(path);
    // "/out/" gives an empty name, which is refused with EISDIR, as "." and ".." are.
    if (name.empty() || name == "." || name == "..") {
        out.error = EISDIR;
        return out;
    }
    // The folder is opened once, and every later step works relative to that descriptor, so a
    // rename of the folder path midway does not redirect them.
    UniqueFd dir(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folder {};
    if (!dir.IsOpen() || ::fstat(dir.Get(), &folder) != 0) {
        out.error = errno;
        return out;
    }
    if (rules.checkFolder) {
        out.refusal = rules.checkFolder(dir.Get(), folder);
        if (!out.refusal.empty())
            return out;
    }
    // A few rounds at most: each repeat means another process changed the name in between.
    for (int attempt = 0; attempt < 8; ++attempt) {
        OpenedOutput tried;
        // A false answer drops this attempt's result, and the next round starts with a fresh
        // OpenedOutput.
        if (!TryOpen(dir.Get(), folder, name, rules, tried))
            continue;
        if (tried.IsOpen()) {
            // O_NONBLOCK is cleared so later writes wait instead of failing with EAGAIN; if that
            // fails, the descriptor is closed and errno is reported.
            const int flags = ::fcntl(tried.fd.Get(), F_GETFL);
            if (flags < 0 || ::fcntl(tried.fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
                tried.error = errno;
                tried.fd.Reset();
            }
        }
        return tried;
    }
    out.refusal = "another program keeps changing what is at this name";
    return out;
}

int ClearOutputFile(const OpenedOutput& output) {
    if (!S_ISREG(output.info.st_mode))
        return 0;
    // Only a mode other than exactly 0600 is changed (0644 becomes 0600) before the old content is
    // cut to zero bytes; FIFOs and devices are left alone.
    if ((output.info.st_mode & 07777) != kOwnerOnly && ::fchmod(output.fd.Get(), kOwnerOnly) != 0)
        return errno;
    if (::ftruncate(output.fd.Get(), 0) != 0)
        return errno;
    return 0;
}

} // namespace orvane::posix
