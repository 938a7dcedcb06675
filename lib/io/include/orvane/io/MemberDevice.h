#pragma once

#include "orvane/geometry/ArrayGeometry.h"
#include "orvane/geometry/WalkReport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What one span read delivered, sector by sector (sector indices count from the span's
// first sector).
struct SpanRead {
    std::uint32_t sectorCount = 0;
    // Sectors before the member's end. The rest of the span lies past the end of the device or
    // image (and past the size measured at start) and reads as zeros; that is not an error.
    std::uint32_t presentSectors = 0;
    // One entry per sector, 1 where the member could not deliver it (the buffer holds zeros
    // there). Empty when every sector read fine, so the common case costs nothing.
    std::vector<std::uint8_t> unreadable;
    // The unreadable runs with the system's reason, in member sectors.
    std::vector<MemberFault> faults;

    bool IsUnreadable(std::uint32_t sector) const {
        return !unreadable.empty() && unreadable[sector] != 0;
    }
    // Read fine and lies before the member's end: the sector holds the member's own data.
    bool IsReadable(std::uint32_t sector) const {
        return sector < presentSectors && !IsUnreadable(sector);
    }
    bool HasUnreadableIn(std::uint32_t first, std::uint32_t count) const;

    // The member was declared gone before or during this read: the sectors from there on
    // were not read (MemberDevice::Gone).
    bool gone = false;
    // The job was stopped before every sector was read; the rest are marked unreadable.
    bool stopped = false;
};

// How a span is read.
enum class ReadMode {
    // In large reads; a failed read marks the rest of the span unreadable at once, without
    // asking the failing disk again: the first pass rebuilds it from the other members.
    Span,
    // In large reads; after a failed read, one logical block at a time (O_DIRECT on a block
    // device) past the failing blocks, then in large reads again: exactly the failing
    // sectors are marked.
    Exact,
};

// A member that left: it answered "no such device", its device left the system, or more
// than this many sectors of failed reads came with no good read between them.
inline constexpr std::uint64_t kGoneAfterFailedSectors = (std::uint64_t{64} << 20) / 512;

// What a member is known to hold, in member sectors.
struct MemberLimits {
    // The member's size when the job started (0: not known). A member that answers
    // end-of-file before it has ended early (it shrank, or was cut): the sectors from there to
    // this size are read failures, not zeros.
    std::uint64_t measuredSectors = 0;
    // Sectors at and past this one hold no current data (a member whose rebuild stopped
    // there): they are not read and count as unreadable.
    std::uint64_t validBelow = UINT64_MAX;
    // Sectors known to hold no data of the array (MemberExtent::knownBad): read with the
    // rest, then marked unreadable, exactly those sectors.
    std::vector<MemberRun> knownBad;
};

// One member disk or image, opened read-only once for a whole walk. Never written.
class MemberDevice {
public:
    MemberDevice() = default;
    MemberDevice(const MemberDevice&) = delete;
    MemberDevice& operator=(const MemberDevice&) = delete;
    MemberDevice(MemberDevice&& other) noexcept;
    MemberDevice& operator=(MemberDevice&& other) noexcept;
    ~MemberDevice();

    // Opens path read-only (close-on-exec) and tells the kernel the reads will be sequential.
    // Only a regular file or a block device, as found on the opened descriptor; the opening
    // never waits (O_NONBLOCK, cleared after the check), and a block device's second
    // descriptor for direct reads is opened through the first, never by the name again.
    // Returns an empty string, or the reason why the member cannot be read.
    std::string Open(const std::string& path, int slot, const MemberLimits& limits = {});

    // Reads sectorCount sectors at firstSector into buffer (sectorCount x 512 bytes), in as
    // few large reads as the member allows. The buffer is filled completely: sectors past the
    // member's end and sectors the member cannot deliver become zeros, never stale bytes.
    // What a failed read leads to is the mode's; an end of data before the measured size
    // marks the sectors up to it. A member that is gone is not read: every sector is marked.
    // The stop flag (WatchStop) is looked at before every read.
    // Safe to call from several threads at once (pread on one descriptor).
    void ReadSpan(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                  SpanRead& result, ReadMode mode = ReadMode::Span) const;

    // Moves sectorCount sectors at firstSector into a pipe (pipeFd: its write end, non-blocking)
    // without copying them (splice), when every one reads whole: before the member's end and
    // its valid part, the member not gone, the job not stopped, the pipe not full. True when
    // all are in the pipe. False when not: the pipe may hold part of them (the caller empties
    // it), and nothing is marked or counted: ReadSpan of the same sectors meets and reports
    // what was wrong. Safe to call from several threads at once.
    bool SpliceSpan(std::uint64_t firstSector, std::uint32_t sectorCount, int pipeFd) const;

    // Reads stop being made once *stop is non-zero (the job's stop flag).
    void WatchStop(const std::atomic<int>* stop) { stop_ = stop; }

    // True once the member is declared gone; GoneReason() then says why. Never cleared.
    bool Gone() const { return gone_.load(std::memory_order_acquire) != 0; }
    std::string GoneReason() const;

    const std::string& Path() const { return path_; }
    int Slot() const { return slot_; }

private:
    // Reads [firstSector, +sectorCount) in large reads; returns the span index of the first
    // sector a read failed on (with its errno in error), or sectorCount when none did.
    std::uint32_t ReadRun(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                          std::uint32_t spanIndex, SpanRead& result, int& error) const;
    // From span index `from` on, one logical block at a time (each failing block marked alone)
    // until a block after a failing one reads, then in large reads again up to the next
    // failure.
    void ReadBlocks(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                    std::uint32_t from, SpanRead& result) const;
    // The end of data at byte `done` of a read of [firstSector, +sectorCount).
    void EndAt(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
               std::uint32_t spanIndex, std::size_t done, SpanRead& result) const;
    // Marks count sectors from span index spanIndex (member sector `sector`) unreadable for
    // `reason` and zeros them.
    void MarkRun(std::uint64_t sector, std::uint32_t spanIndex, std::uint32_t count,
                 std::byte* buffer, std::string reason, SpanRead& result) const;
    // Counts a failure of `sectors` sectors with errno `error` (0: an early end) towards
    // declaring the member gone.
    void NoteFailure(std::uint64_t sectors, int error) const;
    void NoteGoodRead() const;
    // Marks the rest not read because the job was stopped or the member is gone.
    void MarkNotRead(std::uint64_t sector, std::uint32_t spanIndex, std::uint32_t count,
                     std::byte* buffer, SpanRead& result) const;
    bool StopSeen() const;
    // Marks the sectors of the span [firstSector, +count) that knownBad lists and the read
    // left readable.
    void MarkKnownBad(std::uint64_t firstSector, std::uint32_t count, std::byte* buffer,
                      SpanRead& result) const;
    bool TouchesKnownBad(std::uint64_t firstSector, std::uint32_t count) const;

    int fd_ = -1;
    int directFd_ = -1;              // the block device opened with O_DIRECT, or -1
    std::uint32_t blockBytes_ = 512; // the device's logical block size
    unsigned long long device_ = 0;  // st_rdev of a block device, else 0
    int slot_ = 0;
    std::string path_;
    MemberLimits limits_;
    const std::atomic<int>* stop_ = nullptr;
    // 0: present; > 0: the errno it answered; kLeft or kFailedRun.
    mutable std::atomic<int> gone_{0};
    mutable std::atomic<std::uint64_t> failedRun_{0};
    static constexpr int kLeft = -1;
    static constexpr int kFailedRun = -2;
};

} // namespace orvane
