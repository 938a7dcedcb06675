/*
 * Reads sector spans from one read-only member, filling the caller's buffer completely and
 * recording each sector the member cannot deliver. ReadSpan cuts the span at validBelow, hands the
 * rest to ReadRange, and zeros and marks what lies beyond. ReadRange loops over pread and checks
 * an early end of data against the measured size; on an error it splits the remainder in halves
 * down to single sectors. MarkUnreadable and MarkRun zero sectors, set their flags, and merge
 * neighbouring faults that have the same reason.
 */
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

// first + count must lie within the span. An empty flag vector means no sector failed.
bool SpanRead::HasUnreadableIn(std::uint32_t first, std::uint32_t count) const {
    if (unreadable.empty()) {
        return false;
    }
    const auto begin = unreadable.begin() + first;
    return std::find(begin, begin + count, std::uint8_t{1}) != begin + count;
}

MemberDevice::MemberDevice(MemberDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), slot_(other.slot_), path_(std::move(other.path_)),
      limits_(other.limits_) {}

// Closes the descriptor held here before taking the other's. The moved-from object is left with
// -1, so its destructor closes nothing.
MemberDevice& MemberDevice::operator=(MemberDevice&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        slot_ = other.slot_;
        path_ = std::move(other.path_);
        limits_ = other.limits_;
    }
    return *this;
}

MemberDevice::~MemberDevice() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string MemberDevice::Open(const std::string& path, int slot, const MemberLimits& limits) {
    // Stored even when the open fails, so messages can still name the member.
    path_ = path;
    slot_ = slot;
    limits_ = limits;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::system_category().message(errno);
    }
    struct stat info {};
    // A failing fstat is not an error here; only a folder is refused.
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
    // Sectors at and past validBelow hold no current data: not read at all.
    std::uint32_t toRead = sectorCount;
    // Example: firstSector 100, sectorCount 16, validBelow 108 gives toRead 8. A validBelow of 90
    // gives 0, and ReadRange then reads nothing.
    if (limits_.validBelow < firstSector + sectorCount) {
        toRead = static_cast<std::uint32_t>(
            limits_.validBelow > firstSector ? limits_.validBelow - firstSector : 0);
    }
    ReadRange(firstSector, toRead, buffer, 0, result);
    if (toRead == sectorCount) {
        return;
    }
    // Up to the member's end they are unreadable; past it, zeros as usual.
    std::uint64_t end = firstSector + sectorCount;
    // Continuing the example with measuredSectors 112: end = min(116, max(112, 108)) = 112, so
    // invalid = 4. Span sectors 8 to 11 are marked, 12 to 15 stay plain zeros, and presentSectors
    // is at most 12. With the size unknown, all 8 are marked.
    if (limits_.measuredSectors > 0) {
        end = std::min(end, std::max<std::uint64_t>(limits_.measuredSectors, firstSector + toRead));
    }
    const auto invalid = static_cast<std::uint32_t>(end - (firstSector + toRead));
    std::memset(buffer + std::size_t{toRead} * kSectorBytes, 0,
                std::size_t{sectorCount - toRead} * kSectorBytes);
    if (invalid > 0) {
        MarkRun(firstSector + toRead, toRead, invalid, buffer + std::size_t{toRead} * kSectorBytes,
                "holds no current data from sector " + std::to_string(limits_.validBelow) +
                    " on (its rebuild had not got further)",
                result);
    }
    result.presentSectors = std::min(result.presentSectors, toRead + invalid);
}

void MemberDevice::ReadRange(std::uint64_t firstSector, std::uint32_t sectorCount,
                             std::byte* buffer, std::uint32_t spanIndex, SpanRead& result) const {
    const std::size_t wanted = std::size_t{sectorCount} * kSectorBytes;
    // done counts bytes and may stop inside a sector.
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
            // Rounded up. Example: 1300 bytes done of 8 sectors gives 3 present sectors. The third
            // keeps bytes 1024 to 1299 and is zeros after them.
            const auto present =
                static_cast<std::uint32_t>((done + kSectorBytes - 1) / kSectorBytes);
            // An end before the size measured at the start is a failure of the member: those
            // sectors are unreadable, not zeros of the array.
            std::uint32_t early = 0;
            const std::uint64_t endSector = firstSector + present;
            // From firstSector 50 that example ends at 53. A measured size of 56 marks 3 sectors
            // (at most the 5 left), and presentSectors becomes at most spanIndex + 6.
            if (limits_.measuredSectors > endSector) {
                early = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    limits_.measuredSectors - endSector, sectorCount - present));
            }
            if (early > 0) {
                MarkRun(endSector, spanIndex + present, early,
                        buffer + std::size_t{present} * kSectorBytes,
                        "ends early: it had " + std::to_string(limits_.measuredSectors) +
                            " sectors when the job started",
                        result);
            }
            result.presentSectors = std::min(result.presentSectors, spanIndex + present + early);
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
    // Each half is a fresh ReadRange, so a good half is read whole and a bad half splits again.
    // Halves run lowest first, so faults arrive in ascending sector order and can extend the
    // previous fault.
    ReadRange(firstSector + good, half, restBuffer, spanIndex + good, result);
    ReadRange(firstSector + good + half, rest - half, restBuffer + std::size_t{half} * kSectorBytes,
              spanIndex + good + half, result);
}

void MemberDevice::MarkUnreadable(std::uint64_t sector, std::uint32_t spanIndex, std::byte* buffer,
                                  int error, SpanRead& result) const {
    std::memset(buffer, 0, kSectorBytes);
    // The flag vector is sized at the first fault from result.sectorCount, which ReadSpan sets
    // before any read.
    if (result.unreadable.empty()) {
        result.unreadable.assign(result.sectorCount, 0);
    }
    result.unreadable[spanIndex] = 1;
    std::string reason = std::system_category().message(error);
    if (!result.faults.empty()) {
        MemberFault& last = result.faults.back();
        // Example: sectors 70 and 71 failing with the same error become one fault of 2 sectors.
        if (last.firstSector + last.sectorCount == sector && last.reason == reason) {
            ++last.sectorCount;
            return;
        }
    }
    result.faults.push_back(MemberFault{slot_, path_, sector, 1, std::move(reason)});
}

void MemberDevice::MarkRun(std::uint64_t sector, std::uint32_t spanIndex, std::uint32_t count,
                           std::byte* buffer, std::string reason, SpanRead& result) const {
    std::memset(buffer, 0, std::size_t{count} * kSectorBytes);
    if (result.unreadable.empty()) {
        result.unreadable.assign(result.sectorCount, 0);
    }
    std::fill_n(result.unreadable.begin() + spanIndex, count, std::uint8_t{1});
    if (!result.faults.empty()) {
        MemberFault& last = result.faults.back();
        if (last.firstSector + last.sectorCount == sector && last.reason == reason) {
            last.sectorCount += count;
            return;
        }
    }
    result.faults.push_back(MemberFault{slot_, path_, sector, count, std::move(reason)});
}

} // namespace orvane
