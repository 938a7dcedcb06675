#include "orvane/io/MemberDevice.h"

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/posix/OpenChecked.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

std::string SystemText(int error) {
    return std::system_category().message(error);
}

struct FreeDeleter {
    void operator()(std::byte* p) const { std::free(p); }
};

const char* const kStoppedReason = "not read: the job was stopped";

} // namespace

bool SpanRead::HasUnreadableIn(std::uint32_t first, std::uint32_t count) const {
    if (unreadable.empty()) {
        return false;
    }
    const auto begin = unreadable.begin() + first;
    return std::find(begin, begin + count, std::uint8_t{1}) != begin + count;
}

MemberDevice::MemberDevice(MemberDevice&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), directFd_(std::exchange(other.directFd_, -1)),
      blockBytes_(other.blockBytes_), device_(other.device_), slot_(other.slot_),
      path_(std::move(other.path_)), limits_(other.limits_), stop_(other.stop_),
      gone_(other.gone_.load()), failedRun_(other.failedRun_.load()) {}

MemberDevice& MemberDevice::operator=(MemberDevice&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (directFd_ >= 0) {
            ::close(directFd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        directFd_ = std::exchange(other.directFd_, -1);
        blockBytes_ = other.blockBytes_;
        device_ = other.device_;
        slot_ = other.slot_;
        path_ = std::move(other.path_);
        limits_ = other.limits_;
        stop_ = other.stop_;
        gone_.store(other.gone_.load());
        failedRun_.store(other.failedRun_.load());
    }
    return *this;
}

MemberDevice::~MemberDevice() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (directFd_ >= 0) {
        ::close(directFd_);
    }
}

std::string MemberDevice::Open(const std::string& path, int slot, const MemberLimits& limits) {
    path_ = path;
    slot_ = slot;
    limits_ = limits;
    // Never waits in open() (a FIFO swapped in after the type was looked at), and reads only
    // a regular file or a block device, as checked on what was opened.
    posix::CheckedFile file = posix::OpenMemberFile(path);
    if (!file.IsOpen()) {
        return file.Problem();
    }
    const struct stat& info = file.info;
    const int fd = file.fd.Release();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    fd_ = fd;
    if (S_ISBLK(info.st_mode)) {
        device_ = info.st_rdev;
        // Sector-exact reads of a disk go around the page cache: a buffered read fails a
        // whole page for one bad sector, and may answer from the cache instead of the disk.
        int logical = 0;
        if (::ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical % 512 == 0) {
            blockBytes_ = static_cast<std::uint32_t>(logical);
        }
        // The second opening goes through the first one's descriptor, not the name, and must
        // be the same device; where it is not, the reads stay buffered.
        posix::CheckedFile direct = posix::ReopenSame(fd, O_RDONLY | O_DIRECT);
        directFd_ =
            direct.IsOpen() && direct.info.st_rdev == info.st_rdev ? direct.fd.Release() : -1;
    }
    return {};
}

std::string MemberDevice::GoneReason() const {
    const int code = gone_.load(std::memory_order_acquire);
    if (code > 0) {
        return SystemText(code);
    }
    if (code == kLeft) {
        return "its device has left the system";
    }
    if (code == kFailedRun) {
        return "more than 64 MiB of failed reads with no good read between them";
    }
    return {};
}

bool MemberDevice::StopSeen() const {
    return stop_ != nullptr && stop_->load(std::memory_order_relaxed) != 0;
}

void MemberDevice::NoteGoodRead() const {
    if (failedRun_.load(std::memory_order_relaxed) != 0) {
        failedRun_.store(0, std::memory_order_relaxed);
    }
}

void MemberDevice::NoteFailure(std::uint64_t sectors, int error) const {
    int code = 0;
    if (error == ENODEV || error == ENXIO) {
        code = error;
    } else if (device_ != 0 && ::access(("/sys/dev/block/" + std::to_string(major(device_)) + ":" +
                                         std::to_string(minor(device_)))
                                            .c_str(),
                                        F_OK) != 0) {
        code = kLeft;
    } else if (failedRun_.fetch_add(sectors, std::memory_order_relaxed) + sectors >
               kGoneAfterFailedSectors) {
        code = kFailedRun;
    }
    if (code != 0) {
        int present = 0;
        gone_.compare_exchange_strong(present, code, std::memory_order_acq_rel);
    }
}

void MemberDevice::MarkNotRead(std::uint64_t sector, std::uint32_t spanIndex, std::uint32_t count,
                               std::byte* buffer, SpanRead& result) const {
    result.stopped = !Gone();
    result.gone = !result.stopped;
    MarkRun(sector, spanIndex, count, buffer,
            result.stopped ? kStoppedReason : "not read: the member is gone (" + GoneReason() + ")",
            result);
}

void MemberDevice::ReadSpan(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                            SpanRead& result, ReadMode mode) const {
    result.sectorCount = sectorCount;
    result.presentSectors = sectorCount;
    result.unreadable.clear();
    result.faults.clear();
    result.gone = false;
    result.stopped = false;
    // Sectors at and past validBelow hold no current data: not read at all.
    std::uint32_t toRead = sectorCount;
    if (limits_.validBelow < firstSector + sectorCount) {
        toRead = static_cast<std::uint32_t>(
            limits_.validBelow > firstSector ? limits_.validBelow - firstSector : 0);
    }
    int error = 0;
    const std::uint32_t good = ReadRun(firstSector, toRead, buffer, 0, result, error);
    if (good < toRead) {
        std::byte* rest = buffer + std::size_t{good} * kSectorBytes;
        if (error == 0) {
            MarkNotRead(firstSector + good, good, toRead - good, rest, result);
        } else if (mode == ReadMode::Exact) {
            ReadBlocks(firstSector, toRead, buffer, good, result);
        } else {
            // The rest of the span is not asked for again: the first pass rebuilds it from
            // the other members, or lists it for the retry pass.
            MarkRun(firstSector + good, good, toRead - good, rest, SystemText(error), result);
            NoteFailure(toRead - good, error);
            result.gone = Gone();
        }
    }
    MarkKnownBad(firstSector, toRead, buffer, result);
    if (toRead == sectorCount) {
        return;
    }
    // Up to the member's end they are unreadable; past it, zeros as usual.
    std::uint64_t end = firstSector + sectorCount;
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

bool MemberDevice::SpliceSpan(std::uint64_t firstSector, std::uint32_t sectorCount,
                              int pipeFd) const {
    if (fd_ < 0 || Gone() || StopSeen() || TouchesKnownBad(firstSector, sectorCount) ||
        firstSector + sectorCount > std::min(limits_.validBelow, limits_.measuredSectors == 0
                                                                     ? UINT64_MAX
                                                                     : limits_.measuredSectors)) {
        return false;
    }
    auto offset = static_cast<loff_t>(firstSector * kSectorBytes);
    std::size_t left = std::size_t{sectorCount} * kSectorBytes;
    while (left > 0) {
        const ssize_t n = ::splice(fd_, &offset, pipeFd, nullptr, left, SPLICE_F_NONBLOCK);
        if (n > 0) {
            left -= static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return false; // the end of data, a failed read or a full pipe
        }
    }
    NoteGoodRead();
    return true;
}

std::uint32_t MemberDevice::ReadRun(std::uint64_t firstSector, std::uint32_t sectorCount,
                                    std::byte* buffer, std::uint32_t spanIndex, SpanRead& result,
                                    int& error) const {
    const std::size_t wanted = std::size_t{sectorCount} * kSectorBytes;
    const off_t offset = static_cast<off_t>(firstSector * kSectorBytes);
    std::size_t done = 0;
    error = 0;
    while (done < wanted) {
        if (Gone() || StopSeen()) {
            break;
        }
        const ssize_t n =
            ::pread(fd_, buffer + done, wanted - done, offset + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            NoteGoodRead();
            continue;
        }
        if (n == 0) {
            EndAt(firstSector, sectorCount, buffer, spanIndex, done, result);
            return sectorCount;
        }
        if (errno == EINTR) {
            continue;
        }
        error = errno;
        break;
    }
    // A sector read only in part counts as not read.
    return done == wanted ? sectorCount : static_cast<std::uint32_t>(done / kSectorBytes);
}

void MemberDevice::EndAt(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                         std::uint32_t spanIndex, std::size_t done, SpanRead& result) const {
    const std::size_t wanted = std::size_t{sectorCount} * kSectorBytes;
    // The member ends here. A sector cut by the end keeps its bytes, the rest is zeros.
    std::memset(buffer + done, 0, wanted - done);
    const auto present = static_cast<std::uint32_t>((done + kSectorBytes - 1) / kSectorBytes);
    // An end before the size measured at the start is a failure of the member: those
    // sectors are unreadable, not zeros of the array.
    std::uint32_t early = 0;
    const std::uint64_t endSector = firstSector + present;
    if (limits_.measuredSectors > endSector) {
        early = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(limits_.measuredSectors - endSector, sectorCount - present));
    }
    if (early > 0) {
        MarkRun(endSector, spanIndex + present, early, buffer + std::size_t{present} * kSectorBytes,
                "ends early: it had " + std::to_string(limits_.measuredSectors) +
                    " sectors when the job started",
                result);
        NoteFailure(early, 0);
    }
    result.presentSectors = std::min(result.presentSectors, spanIndex + present + early);
}

void MemberDevice::ReadBlocks(std::uint64_t firstSector, std::uint32_t sectorCount,
                              std::byte* buffer, std::uint32_t from, SpanRead& result) const {
    const std::uint32_t perBlock = blockBytes_ / kSectorBytes;
    // O_DIRECT wants the buffer, the offset and the length aligned to the logical block.
    std::unique_ptr<std::byte, FreeDeleter> block(
        static_cast<std::byte*>(std::aligned_alloc(blockBytes_, blockBytes_)));
    if (!block) {
        MarkRun(firstSector + from, from, sectorCount - from,
                buffer + std::size_t{from} * kSectorBytes, "not read: out of memory", result);
        return;
    }
    // A block failed since the last large read, and (once pastFailure) one after it read:
    // the rest is asked in large reads again, back to single blocks where one fails. So a bad
    // sector costs a few reads, not one read for every sector after it in the span; and a
    // large read that fails as a whole never costs more than reading block by block.
    bool failedSinceRun = false;
    bool pastFailure = false;
    for (std::uint32_t s = from; s < sectorCount;) {
        std::byte* target = buffer + std::size_t{s} * kSectorBytes;
        if (Gone() || StopSeen()) {
            MarkNotRead(firstSector + s, s, sectorCount - s, target, result);
            return;
        }
        if (pastFailure) {
            pastFailure = false;
            failedSinceRun = false;
            int error = 0;
            const std::uint32_t good =
                ReadRun(firstSector + s, sectorCount - s, target, s, result, error);
            if (good == sectorCount - s) {
                return; // read to the end, or to the member's end of data
            }
            s += good;
            if (error == 0) { // stopped, or the member is gone
                MarkNotRead(firstSector + s, s, sectorCount - s,
                            buffer + std::size_t{s} * kSectorBytes, result);
                return;
            }
            continue;
        }
        const std::uint64_t sector = firstSector + s;
        const std::uint64_t blockStart = sector - sector % perBlock;
        const auto take = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(blockStart + perBlock, firstSector + sectorCount) - sector);
        const std::size_t skip = (sector - blockStart) * kSectorBytes;
        int fd = directFd_ >= 0 ? directFd_ : fd_;
        ssize_t n = -1;
        for (;;) {
            n = ::pread(fd, block.get(), blockBytes_,
                        static_cast<off_t>(blockStart * kSectorBytes));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EINVAL && fd == directFd_) { // no direct reads here after all
                fd = fd_;
                continue;
            }
            break;
        }
        if (n < 0) {
            const int error = errno;
            MarkRun(sector, s, take, target, SystemText(error), result);
            NoteFailure(take, error);
            failedSinceRun = true;
            s += take;
            continue;
        }
        NoteGoodRead();
        const std::size_t got = static_cast<std::size_t>(n) > skip ? std::size_t(n) - skip : 0;
        const std::size_t need = std::size_t{take} * kSectorBytes;
        std::memcpy(target, block.get() + skip, std::min(got, need));
        if (got < need) {
            EndAt(sector, sectorCount - s, target, s, got, result);
            return;
        }
        s += take;
        pastFailure = failedSinceRun;
    }
}

bool MemberDevice::TouchesKnownBad(std::uint64_t firstSector, std::uint32_t count) const {
    const std::vector<MemberRun>& bad = limits_.knownBad;
    // The first run that ends after firstSector.
    const auto it = std::upper_bound(bad.begin(), bad.end(), firstSector,
                                     [](std::uint64_t sector, const MemberRun& run) {
                                         return sector < run.firstSector + run.sectorCount;
                                     });
    return it != bad.end() && it->firstSector < firstSector + count;
}

void MemberDevice::MarkKnownBad(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                                SpanRead& result) const {
    const std::vector<MemberRun>& bad = limits_.knownBad;
    auto it = std::upper_bound(bad.begin(), bad.end(), firstSector,
                               [](std::uint64_t sector, const MemberRun& run) {
                                   return sector < run.firstSector + run.sectorCount;
                               });
    bool marked = false;
    for (; it != bad.end() && it->firstSector < firstSector + count; ++it) {
        const std::uint64_t from = std::max(it->firstSector, firstSector);
        const std::uint64_t to = std::min(it->firstSector + it->sectorCount, firstSector + count);
        // Sectors the read already failed on keep their own reason.
        std::uint64_t s = from;
        while (s < to) {
            const auto index = static_cast<std::uint32_t>(s - firstSector);
            if (result.IsUnreadable(index)) {
                ++s;
                continue;
            }
            std::uint64_t end = s + 1;
            while (end < to &&
                   !result.IsUnreadable(static_cast<std::uint32_t>(end - firstSector))) {
                ++end;
            }
            MarkRun(s, index, static_cast<std::uint32_t>(end - s),
                    buffer + std::size_t{index} * kSectorBytes,
                    "listed as bad in md's bad-block log", result);
            marked = true;
            s = end;
        }
    }
    if (marked) {
        std::stable_sort(result.faults.begin(), result.faults.end(),
                         [](const MemberFault& a, const MemberFault& b) {
                             return a.firstSector < b.firstSector;
                         });
    }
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
