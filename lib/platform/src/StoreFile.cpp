#include "orvane/platform/StoreFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::store {
namespace {

constexpr off_t kLargestStoreFile = 16 << 20;

std::string SystemError(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and reports whether close succeeded (it may report a delayed write error).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes text to a new hidden file beside path and renames it over path. The new file is
// flushed before the rename, so after a crash the store holds the old or the new text, never
// an empty file; the folder is not flushed, so the old text is what may come back.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode,
                 std::string& problem) {
    const std::string folder = FolderOf(path);
    std::string temporary = folder + "/." + NameOf(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        problem = SystemError("cannot create a file in", folder, errno);
        return false;
    }
    Descriptor file(fd);
    const bool written = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    const int writeError = errno;
    if (!file.Close() || !written) {
        problem = SystemError("cannot write", temporary, written ? errno : writeError);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        problem = SystemError("cannot replace", path, errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

LoadedFile LoadStoreFile(const std::string& path) {
    LoadedFile loaded;
    // A store file is never a link: one planted in its place is refused, not followed.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return loaded;
        loaded.state = FileState::Unreadable;
        loaded.problem = SystemError("cannot open", path, errno);
        return loaded;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        loaded.state = FileState::Unreadable;
        loaded.problem = path + ": not a regular file";
        return loaded;
    }
    if (info.st_size > kLargestStoreFile) {
        loaded.state = FileState::Malformed;
        loaded.problem =
            path + ": larger than any store file (" + std::to_string(info.st_size) + " bytes)";
        return loaded;
    }
    std::string bytes;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            loaded.state = FileState::Unreadable;
            loaded.problem = SystemError("cannot read", path, errno);
            return loaded;
        }
        if (n == 0)
            break;
        bytes.append(buffer, std::size_t(n));
        if (bytes.size() > std::size_t(kLargestStoreFile)) {
            loaded.state = FileState::Malformed;
            loaded.problem = path + ": larger than any store file";
            return loaded;
        }
    }
    IniParseResult parsed = IniDocument::Parse(bytes);
    if (!parsed.document) {
        loaded.state = FileState::Malformed;
        loaded.problem =
            path +
            (parsed.errorLine ? ", line " + std::to_string(parsed.errorLine) : std::string()) +
            ": " + parsed.error;
        return loaded;
    }
    loaded.state = FileState::Ok;
    loaded.document = std::move(*parsed.document);
    return loaded;
}

namespace {

// Makes folder and every missing folder above it with mode (whatever the umask): a store read
// by every user needs folders every user can enter, a user's own store folders only the user
// can. A folder that was there is left as it is. Empty, or why a folder could not be made.
std::string MakeStoreFolders(const std::string& folder, mode_t mode) {
    std::filesystem::path made;
    for (const std::filesystem::path& part : std::filesystem::path(folder)) {
        made /= part;
        if (::mkdir(made.c_str(), mode) != 0) {
            if (errno == EEXIST)
                continue;
            return "cannot create the folder " + made.string() + ": " + std::strerror(errno);
        }
        // Opened without following a link, so the mode goes to the folder just made.
        Descriptor created(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (created.Get() < 0 || ::fchmod(created.Get(), mode) != 0)
            return SystemError("cannot set the mode of", made.string(), errno);
    }
    return {};
}

} // namespace

bool UpdateStoreFile(const std::string& path, mode_t newFileMode,
                     const std::function<bool(IniDocument&)>& change, std::string* problem) {
    std::string ignored;
    std::string& why = problem ? *problem : ignored;
    const std::string folder = FolderOf(path);
    const mode_t folderMode = (newFileMode & 0044) != 0 ? 0755 : 0700;
    if (std::string problem = MakeStoreFolders(folder, folderMode); !problem.empty()) {
        why = problem;
        return false;
    }
    const std::string lockPath = folder + "/." + NameOf(path) + ".lock";
    Descriptor lock(
        ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (lock.Get() < 0) {
        why = SystemError("cannot open the lock", lockPath, errno);
        return false;
    }
    if (struct stat info{}; ::fstat(lock.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = lockPath + ": not a regular file";
        return false;
    }
    int locked;
    while ((locked = ::flock(lock.Get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        why = SystemError("cannot lock", lockPath, errno);
        return false;
    }

    LoadedFile current = LoadStoreFile(path);
    if (current.state == FileState::Unreadable || current.state == FileState::Malformed) {
        why = current.problem;
        return false;
    }
    if (!change(current.document))
        return true;
    mode_t mode = newFileMode;
    if (struct stat info{}; current.state == FileState::Ok && ::lstat(path.c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    return ReplaceFile(path, current.document.Serialize(), mode, why);
}

} // namespace orvane::store
