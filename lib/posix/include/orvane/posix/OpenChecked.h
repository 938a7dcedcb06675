#pragma once

#include "orvane/posix/FileIdentity.h"
#include "orvane/posix/UniqueFd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

// The rules every opening of a file another user may have placed follows, in one place:
//   - nothing is opened in a way that can wait: O_NONBLOCK first (a FIFO swapped in at a
//     name would make open() wait for a writer or reader for ever), then the type is checked
//     on the opened descriptor, never on the name, and only then is blocking mode restored;
//   - a file is never reopened by its name alone: either its descriptor is kept, or it is
//     reopened through that descriptor (/proc/self/fd) and compared with what was opened;
//   - a name this process makes in a shared folder is unpredictable, so no other user can
//     hold it first.
namespace orvane::posix {

// A file opened under these rules, with its status, or why there is none.
struct CheckedFile {
    UniqueFd fd;
    struct stat info {};
    int error = 0;       // the system's errno when the path could not be opened
    std::string refusal; // why what is there was refused

    bool IsOpen() const { return fd.IsOpen(); }
    // The refusal, or the system's words for the error.
    std::string Problem() const;
};

// Clears O_NONBLOCK on fd: 0, or the errno of the step that failed.
int ClearNonBlocking(int fd);

// Why a file of this type cannot be read as a member (a disk or an image file: a regular
// file or a block device); empty when it can.
std::string MemberTypeProblem(mode_t mode);

// Opens path read-only to read a member (following links, as a user names a disk by
// /dev/disk/by-id/...): never waits in open(), refuses what is not a regular file or a block
// device (MemberTypeProblem), and leaves the descriptor in blocking mode, close-on-exec.
CheckedFile OpenMemberFile(const std::string& path);

// Opens path read-only as a regular file (a map, a list): never waits in open(), refuses
// anything else ("not a regular file: a pipe (FIFO)").
CheckedFile OpenRegularForReading(const std::string& path);

// Why an output that is not a regular file may not be written as one stream; empty when it
// may. Allowed: a block device; a character device owned by root (/dev/null); a FIFO of this
// user in a folder (folder: its status) that belongs to this user or root and that no other
// user can write, so no one else can have put it there or can swap it. A terminal, a socket
// or anything else is refused.
std::string StreamOutputProblem(const struct stat& info, const struct stat& folder);

// Opens the file pathFd stands for (an O_PATH descriptor, or any other) again with flags
// through /proc/self/fd, and checks it is the same file (device and inode). This is how a
// FIFO checked through O_PATH is then opened for writing: the open waits for its reader as
// a shell's redirection does, yet no other file can be given in its place.
CheckedFile ReopenSame(int pathFd, int flags);

// A new, empty file with an unpredictable name in the folder folderFd: prefix followed by
// random characters, created with O_EXCL and without following a link, mode `mode` (less
// the umask). A name another user holds is passed over, never removed or written.
struct TemporaryFile {
    UniqueFd fd;
    std::string name; // within the folder
    int error = 0;
};
TemporaryFile CreateTemporaryIn(int folderFd, const std::string& prefix, mode_t mode);

// The file's generation number (FS_IOC_GETVERSION), which changes when an inode number is
// given to a new file on the file systems that have it; nothing where it is not known.
std::optional<std::uint64_t> GenerationOf(int fd);

// Raises the soft limit of open descriptors to the hard limit, so that a job can hold a
// descriptor of each of its files. True when the soft limit is the hard one now.
bool RaiseDescriptorLimit();

// What ReopenOwnFile compares: the file as it was when this process wrote it.
struct OwnFileMark {
    FileIdentity identity;
    std::optional<std::uint64_t> generation;
    std::int64_t bytes = 0; // it held at least this many
};

// Reopens for writing a regular file this process made and wrote, when its descriptor could
// not be kept: opened without following a link and without waiting, and refused unless it
// is still a regular file of this user with one name, the same identity and generation, and
// at least the bytes written. Blocking mode afterwards.
CheckedFile ReopenOwnFile(const std::string& path, const OwnFileMark& mark);

} // namespace orvane::posix
