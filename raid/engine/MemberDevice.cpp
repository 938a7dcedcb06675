#include "MemberDevice.h"

#include "ArrangementJob.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane {

bool SpanRead::HasUnreadableIn(std::uint32_t first, std::uint32_t count) const {
    if (unreadable.empty()) {
        return false;
    }
    const auto begin = unreadable.begin() + first;
    return std::find(begin, begin + count, std::uint8_t{1}) != begin + count;
}

MemberDevice::MemberDevice(MemberDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), slot_(other.slot_), path_(std::move(other.path_)) {}

MemberDevice& MemberDevice::operator=(MemberDevice&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        slot_ = other.slot_;
        path_ = std::move(other.path_);
    }
    return *this;
}

MemberDevice::~MemberDevice() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string MemberDevice::Open(const std::string& path, int slot) {
    path_ = path;
    slot_ = slot;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::system_category().message(errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return "it is a folder, not a disk or an image file";
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    return {};
}

void MemberDevice::ReadSpan(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                            SpanRead& result) const {
    result.sectorCount = sectorCount;
    result.presentSectors = sectorCount;
    result.unreadable.clear();
    result.faults.clear();
    ReadRange(firstSector, sectorCount, buffer, 0, result);
}

void MemberDevice::ReadRange(std::uint64_t firstSector, std::uint32_t sectorCount,
                             std::byte* buffer, std::uint32_t spanIndex, SpanRead& result) const {
    const std::size_t wanted = std::size_t{sectorCount} * kSectorBytes;
    const off_t offset = static_cast<off_t>(firstSector * kSectorBytes);
    std::size_t done = 0;
    int error = 0;
    while (done < wanted) {
        const ssize_t n =
            ::pread(fd_, buffer + done, wanted - done, offset + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            // The member ends here. A sector cut by the end keeps its bytes, the rest is zeros.
            std::memset(buffer + done, 0, wanted - done);
            const auto present =
                spanIndex + static_cast<std::uint32_t>((done + kSectorBytes - 1) / kSectorBytes);
            result.presentSectors = std::min(result.presentSectors, present);
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        error = errno;
        break;
    }
    if (error == 0) {
        return;
    }
    // The sectors before the failing one are good; a sector read only in part is read again.
    const auto good = static_cast<std::uint32_t>(done / kSectorBytes);
    const std::uint32_t rest = sectorCount - good;
    std::byte* restBuffer = buffer + std::size_t{good} * kSectorBytes;
    if (rest == 1) {
        MarkUnreadable(firstSector + good, spanIndex + good, restBuffer, error, result);
        return;
    }
    // Halving finds a single bad sector among n with about log2(n) failing reads, which
    // matters on a dying disk where every failing read may take seconds.
    const std::uint32_t half = rest / 2;
    ReadRange(firstSector + good, half, restBuffer, spanIndex + good, result);
    ReadRange(firstSector + good + half, rest - half, restBuffer + std::size_t{half} * kSectorBytes,
              spanIndex + good + half, result);
}

void MemberDevice::MarkUnreadable(std::uint64_t sector, std::uint32_t spanIndex, std::byte* buffer,
                                  int error, SpanRead& result) const {
    std::memset(buffer, 0, kSectorBytes);
    if (result.unreadable.empty()) {
        result.unreadable.assign(result.sectorCount, 0);
    }
    result.unreadable[spanIndex] = 1;
    std::string reason = std::system_category().message(error);
    if (!result.faults.empty()) {
        MemberFault& last = result.faults.back();
        if (last.firstSector + last.sectorCount == sector && last.reason == reason) {
            ++last.sectorCount;
            return;
        }
    }
    result.faults.push_back(MemberFault{slot_, path_, sector, 1, std::move(reason)});
}

} // namespace orvane
