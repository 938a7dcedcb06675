/*
 * Copies a regular file over a destination by writing a temporary file in the destination's folder
 * and renaming it into place. FileDescriptor closes each descriptor on every return path.
 * CopyContent streams the data through WriteAll. CopyFileReplacing checks the source, sets the
 * permission bits and closes the copy explicitly so that a late write error counts, and only then
 * renames.
 */
#include "FileCopy.h"

#include "InstallPaths.h"

#include <cerrno>
#include <fcntl.h>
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
        // The descriptor is reset before closing, so the destructor does not close the same number
        // a second time.
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        // A write interrupted by a signal is retried; a partial write just advances data and
        // shrinks size.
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

} // namespace

bool CopyFileReplacing(const std::string& source, const std::string& destination) {
    FileDescriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    struct stat info {};
    // Directories, devices and other sources that are not regular files are refused before any
    // temporary file exists.
    if (fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    std::string temporary = JoinPath(ParentFolder(destination), ".orvane-copy-XXXXXX");
    FileDescriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0)
        return false;
    const bool written = CopyContent(in.get(), out.get()) &&
                         fchmod(out.get(), info.st_mode & 0777) == 0 && out.Close();
    if (!written || rename(temporary.c_str(), destination.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace orvane::setup
