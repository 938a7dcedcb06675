// orvane-faultfs: a FUSE file system holding one file, member.img, that mirrors a backing
// file except that chosen sectors fail with EIO, as a disk with bad sectors does. Reads go
// straight to this program (direct I/O, no page cache), so every pread of the walk lands here
// with its own offset and size: a read that reaches a bad sector returns the sectors before
// it, and a read that starts on one fails.
//
//   orvane-faultfs [--delay-ms N] [--bad-delay-ms N] [--gone-after N] [--count FILE]
//                  BACKING RANGES MOUNTDIR [END]
//     RANGES       bad sectors as START:COUNT[,START:COUNT...], or - for none
//     END          reads at and past this sector answer end-of-file, while the file's size
//                  stays that of the backing file: a member that ends early
//     --delay-ms   every read waits N milliseconds before it answers (a slow, dying disk)
//     --bad-delay-ms  a read that reaches a bad sector waits N milliseconds before it fails
//                  (a disk that tries hard on its bad sectors)
//     --gone-after after N reads every read answers ENODEV (a disk that left the bus)
//     --count      FILE holds the number of reads asked so far, rewritten after each one
// Runs in the foreground until MOUNTDIR is unmounted.

#define FUSE_USE_VERSION 31

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fuse.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kFileName = "/member.img";
constexpr std::uint64_t kSector = 512;

struct BadRange {
    std::uint64_t start;
    std::uint64_t count;
};

int backingFd = -1;
off_t backingSize = 0;
off_t dataEnd = 0; // bytes that read; past them, end-of-file
std::vector<BadRange> badRanges;
long delayMs = 0;
long badDelayMs = 0;
long long goneAfter = -1; // reads before ENODEV; -1: never
std::string countFile;
long long readsAsked = 0;

void CountRead() {
    ++readsAsked;
    if (countFile.empty()) {
        return;
    }
    const int fd = ::open(countFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const std::string text = std::to_string(readsAsked) + "\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

// First bad sector in [first, last], or UINT64_MAX.
std::uint64_t FirstBadSector(std::uint64_t first, std::uint64_t last) {
    std::uint64_t found = UINT64_MAX;
    for (const BadRange& range : badRanges) {
        const std::uint64_t end = range.start + range.count; // exclusive
        if (range.start <= last && end > first) {
            const std::uint64_t hit = range.start > first ? range.start : first;
            found = hit < found ? hit : found;
        }
    }
    return found;
}

int GetAttr(const char* path, struct stat* info, struct fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kFileName) == 0) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = backingSize;
        return 0;
    }
    return -ENOENT;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, kFileName + 1, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, struct fuse_file_info* info) {
    if (std::strcmp(path, kFileName) != 0) {
        return -ENOENT;
    }
    if ((info->flags & O_ACCMODE) != O_RDONLY) {
        return -EACCES;
    }
    info->direct_io = 1;
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info*) {
    CountRead();
    if (delayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    if (goneAfter >= 0 && readsAsked > goneAfter) {
        return -ENODEV;
    }
    if (size == 0 || offset >= dataEnd) {
        return 0;
    }
    if (static_cast<off_t>(size) > dataEnd - offset) {
        size = static_cast<size_t>(dataEnd - offset);
    }
    const auto first = static_cast<std::uint64_t>(offset) / kSector;
    const auto last = (static_cast<std::uint64_t>(offset) + size - 1) / kSector;
    const std::uint64_t bad = FirstBadSector(first, last);
    if (bad != UINT64_MAX) {
        if (badDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(badDelayMs));
        }
        if (bad * kSector <= static_cast<std::uint64_t>(offset)) {
            return -EIO;
        }
        size = bad * kSector - static_cast<std::uint64_t>(offset);
    }
    const ssize_t n = ::pread(backingFd, buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

bool ParseRanges(const char* text) {
    if (std::strcmp(text, "-") == 0) {
        return true;
    }
    std::string rest = text;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        unsigned long long start = 0;
        unsigned long long count = 0;
        if (std::sscanf(item.c_str(), "%llu:%llu", &start, &count) != 2 || count == 0) {
            return false;
        }
        badRanges.push_back({start, count});
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    while (argc > 2 && std::strncmp(argv[1], "--", 2) == 0) {
        const std::string flag = argv[1];
        if (flag == "--delay-ms") {
            delayMs = std::strtol(argv[2], nullptr, 10);
        } else if (flag == "--bad-delay-ms") {
            badDelayMs = std::strtol(argv[2], nullptr, 10);
        } else if (flag == "--gone-after") {
            goneAfter = std::strtoll(argv[2], nullptr, 10);
        } else if (flag == "--count") {
            countFile = argv[2];
        } else {
            break;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: orvane-faultfs [--delay-ms N] [--bad-delay-ms N] "
                             "[--gone-after N] [--count FILE] BACKING RANGES MOUNTDIR [END]\n");
        return 1;
    }
    backingFd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (backingFd < 0 || ::fstat(backingFd, &info) != 0) {
        std::fprintf(stderr, "orvane-faultfs: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    backingSize = info.st_size;
    dataEnd =
        argc == 5 ? static_cast<off_t>(std::strtoull(argv[4], nullptr, 10) * kSector) : backingSize;
    if (!ParseRanges(argv[2])) {
        std::fprintf(stderr, "orvane-faultfs: bad ranges %s\n", argv[2]);
        return 1;
    }
    struct fuse_operations operations {};
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    char program[] = "orvane-faultfs";
    char foreground[] = "-f";
    char single[] = "-s";
    std::vector<char*> fuseArgs = {program, foreground, single, argv[3], nullptr};
    return fuse_main(static_cast<int>(fuseArgs.size() - 1), fuseArgs.data(), &operations, nullptr);
}
