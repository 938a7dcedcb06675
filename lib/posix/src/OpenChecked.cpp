/*
 * Opens files named by a user's path without blocking on a FIFO or device, checks their type
 * through fstat on the same descriptor, and closes those that do not fit. OpenNonBlocking opens
 * and reads the stat; Refuse records a reason and drops the descriptor; Settle then clears
 * O_NONBLOCK on what is left. ReopenSame turns an O_PATH descriptor into a usable one and compares
 * identities, and ReopenOwnFile checks that a file written earlier still matches its recorded
 * mark. A CheckedFile ends up with an open descriptor, an errno or a refusal text.
 */
#include "orvane/posix/OpenChecked.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace orvane::posix {
namespace {

// What a file of this type is, in a refusal.
std::string TypeWords(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a pipe (FIFO)";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISLNK(mode))
        return "a symbolic link";
    return "a regular file";
}

CheckedFile OpenNonBlocking(const std::string& path, int flags) {
    CheckedFile file;
    // O_NONBLOCK keeps the open from waiting on a FIFO with no peer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    file.fd.Reset(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.fd.IsOpen() || ::fstat(file.fd.Get(), &file.info) != 0) {
        // errno is saved before Reset, because the close inside Reset can change it.
        file.error = errno;
        file.fd.Reset();
    }
    return file;
}

// Restores blocking mode on an accepted file; a failure closes it.
void Settle(CheckedFile& file) {
    // A failed or refused file has no descriptor, so its error or refusal stays as it is.
    if (!file.IsOpen())
        return;
    if (const int error = ClearNonBlocking(file.fd.Get()); error != 0) {
        file.error = error;
        file.fd.Reset();
    }
}

void Refuse(CheckedFile& file, std::string refusal) {
    file.refusal = std::move(refusal);
    file.fd.Reset();
}

} // namespace

std::string CheckedFile::Problem() const {
    if (!refusal.empty())
        return refusal;
    // An errno becomes the system's own wording, e.g. ENOENT gives "No such file or directory".
    return std::system_category().message(error);
}

int ClearNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    // Flags are written only when O_NONBLOCK is set, so a descriptor that already blocks costs one
    // fcntl call.
    if ((flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

std::string MemberTypeProblem(mode_t mode) {
    if (S_ISBLK(mode) || S_ISREG(mode))
        return {};
    // Only these three types are named in the message; a socket or any other type gets the bare
    // wording.
    if (S_ISFIFO(mode) || S_ISCHR(mode) || S_ISDIR(mode))
        return TypeWords(mode) + ", not a disk or an image file";
    return "not a disk or an image file";
}

CheckedFile OpenMemberFile(const std::string& path) {
    CheckedFile file = OpenNonBlocking(path, O_RDONLY);
    if (file.IsOpen()) {
        if (std::string problem = MemberTypeProblem(file.info.st_mode); !problem.empty())
            Refuse(file, std::move(problem));
    }
    Settle(file);
    return file;
}

CheckedFile OpenRegularForReading(const std::string& path) {
    CheckedFile file = OpenNonBlocking(path, O_RDONLY);
    if (file.IsOpen() && !S_ISREG(file.info.st_mode))
        Refuse(file, "not a regular file: " + TypeWords(file.info.st_mode));
    Settle(file);
    return file;
}

std::string StreamOutputProblem(const struct stat& info, const struct stat& folder) {
    if (S_ISBLK(info.st_mode))
        return {};
    // A character device passes only when root owns it; a user's own device node is refused.
    if (S_ISCHR(info.st_mode)) {
        if (info.st_uid != 0)
            return "a character device that does not belong to root";
        return {};
    }
    if (!S_ISFIFO(info.st_mode))
        return "not a regular file: " + TypeWords(info.st_mode);
    const uid_t self = ::geteuid();
    if (info.st_uid != self)
        return "a pipe (FIFO) of another user";
    // The folder must belong to this user or root and have no group or other write bit (0022): a
    // root folder with mode 0755 passes, one with 0777 does not, so nobody else could have placed
    // or swapped the FIFO.
    if ((folder.st_uid != self && folder.st_uid != 0) || (folder.st_mode & 0022) != 0)
        return "a pipe (FIFO) in a folder other users can write; make it in a folder of your "
               "own";
    return {};
}

CheckedFile ReopenSame(int pathFd, int flags) {
    CheckedFile file;
    struct stat before {};
    if (::fstat(pathFd, &before) != 0) {
        file.error = errno;
        return file;
    }
    // Opening /proc/self/fd/N reopens the object the O_PATH descriptor already holds, with new
    // flags and no new name lookup; without O_NONBLOCK, a FIFO opened for writing waits here for a
    // reader.
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    file.fd.Reset(::open(self.c_str(), flags | O_CLOEXEC | O_NOCTTY));
    if (!file.fd.IsOpen() || ::fstat(file.fd.Get(), &file.info) != 0) {
        file.error = errno;
        file.fd.Reset();
        return file;
    }
    // A different identity or file type between the two fstat calls is refused, and the new
    // descriptor is closed.
    if (IdentityOf(file.info) != IdentityOf(before) ||
        (file.info.st_mode & S_IFMT) != (before.st_mode & S_IFMT))
        Refuse(file, "another file took its place while it was opened");
    return file;
}

TemporaryFile CreateTemporaryIn(int folderFd, const std::string& prefix, mode_t mode) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    TemporaryFile made;
    // Each try draws a fresh name; a taken one is only passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::array<unsigned char, 12> random{};
        // A short answer from getrandom counts as a failure; EIO stands in when errno was left at
        // 0.
        if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
            made.error = errno != 0 ? errno : EIO;
            return made;
        }
        std::string name = prefix;
        // Each random byte picks one of the 62 letters by remainder, giving 12 characters after
        // the prefix: byte 200 gives 200 % 62 = 14, so 'o'.
        for (const unsigned char byte : random)
            name += kLetters[byte % (sizeof kLetters - 1)];
        const int fd = ::openat(folderFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            made.fd.Reset(fd);
            made.name = std::move(name);
            made.error = 0;
            return made;
        }
        made.error = errno;
        if (errno != EEXIST)
            return made;
    }
    // After 100 names that were all taken, the answer holds EEXIST and no descriptor.
    return made;
}

std::optional<std::uint64_t> GenerationOf(int fd) {
    int generation = 0;
    // FS_IOC_GETVERSION reads the inode's generation; a file system that does not support it gives
    // nullopt.
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0)
        return std::nullopt;
    // The value passes through uint32_t so a negative int becomes a positive 64-bit one: -1
    // becomes 4294967295.
    return static_cast<std::uint32_t>(generation);
}

bool RaiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    if (limit.rlim_cur == limit.rlim_max)
        return true;
    // The soft limit is raised to the hard limit, the most an unprivileged process may ask for.
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

CheckedFile ReopenOwnFile(const std::string& path, const OwnFileMark& mark) {
    // With O_NOFOLLOW a link at the name fails with ELOOP, and with O_NONBLOCK a FIFO without a
    // reader fails with ENXIO; both mean the name now holds something else.
    CheckedFile file = OpenNonBlocking(path, O_WRONLY | O_NOFOLLOW);
    if (!file.IsOpen()) {
        if (file.error == ENXIO || file.error == ELOOP)
            file.refusal = "it is no longer the file this job wrote";
        return file;
    }
    const struct stat& info = file.info;
    const std::optional<std::uint64_t> generation = GenerationOf(file.fd.Get());
    // A file system without generations matches only a mark that has none either; the file may
    // have grown past mark.bytes but not shrunk below it.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
        IdentityOf(info) != mark.identity || info.st_size < mark.bytes ||
        generation != mark.generation)
        Refuse(file, "it is no longer the file this job wrote");
    Settle(file);
    return file;
}

} // namespace orvane::posix
