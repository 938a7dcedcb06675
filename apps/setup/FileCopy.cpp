/*
 * Puts files in place by writing a uniquely named temporary file in the destination's folder and
 * renaming it over the destination. CopyFileReplacing and WriteFileReplacing differ only in the
 * fill callback they give ReplaceWith: one streams an open source descriptor through CopyContent,
 * the other writes a string through WriteAll. FileDescriptor closes each descriptor on every
 * return path.
 */
#include "FileCopy.h"

#include "InstallPaths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::setup {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        const int fd = fd_;
        // Cleared before closing, so the destructor never closes the same number a second time,
        // whether or not close succeeded.
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked; the loop moves past what it took and writes the
        // rest.
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool CopyContent(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

// Creates a new file beside destination, has fill write it, gives it mode and renames it
// over destination. Returns the system's reason on failure.
std::string ReplaceWith(const std::string& destination, mode_t mode,
                        const std::function<bool(int fd)>& fill) {
    // The temporary lies in the destination's folder so that rename moves it within one file
    // system; mkostemp replaces the X's in place, which is why temporary is a mutable copy.
    std::string temporary = JoinPath(ParentFolder(destination), ".orvane-new-XXXXXX");
    FileDescriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return std::strerror(errno);
    const bool written = fill(out.get()) && fchmod(out.get(), mode) == 0 && out.Close();
    // Saved at once because a failing fill, fchmod or close set errno, and the later rename or
    // unlink would overwrite it.
    const int error = errno;
    if (!written || rename(temporary.c_str(), destination.c_str()) != 0) {
        const std::string reason = std::strerror(written ? errno : error);
        unlink(temporary.c_str());
        return reason;
    }
    return {};
}

} // namespace

std::string CopyFileReplacing(const std::string& source, const std::string& destination) {
    // O_NONBLOCK keeps open from waiting on a FIFO; fstat then turns such a source away as not a
    // regular file.
    FileDescriptor in(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.get() < 0)
        return std::strerror(errno);
    struct stat info {};
    if (fstat(in.get(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    // Only the owner's execute bit counts: a source of mode 0700 gives 0755, one of 0600 or 0666
    // gives 0644.
    const mode_t mode = (info.st_mode & S_IXUSR) != 0 ? 0755 : 0644;
    return ReplaceWith(destination, mode, [&in](int fd) { return CopyContent(in.get(), fd); });
}

std::string WriteFileReplacing(const std::string& destination, const std::string& bytes,
                               mode_t mode) {
    return ReplaceWith(destination, mode,
                       [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

} // namespace orvane::setup
