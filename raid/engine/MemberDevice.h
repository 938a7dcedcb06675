#pragma once

#include "WalkReport.h"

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
};

// What a member is known to hold, in member sectors.
struct MemberLimits {
    // The member's size when the job started (0: not known). A member that answers
    // end-of-file before it has ended early (it shrank, or was cut): the sectors from there to
    // this size are read failures, not zeros.
    std::uint64_t measuredSectors = 0;
    // Sectors at and past this one hold no current data (a member whose rebuild stopped
    // there): they are not read and count as unreadable.
    std::uint64_t validBelow = UINT64_MAX;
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
    // Returns an empty string, or the system's reason why the member cannot be read.
    std::string Open(const std::string& path, int slot, const MemberLimits& limits = {});

    // Reads sectorCount sectors at firstSector into buffer (sectorCount x 512 bytes), in as
    // few large reads as the member allows. The buffer is filled completely: sectors past the
    // member's end and sectors the member cannot deliver become zeros, never stale bytes.
    // A failed read is retried in halves, down to single sectors, so that exactly the failing
    // sectors are marked; an end of data before the measured size marks the sectors up to it.
    // Safe to call from several threads at once (pread on one descriptor).
    void ReadSpan(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                  SpanRead& result) const;

    const std::string& Path() const { return path_; }

private:
    void ReadRange(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* buffer,
                   std::uint32_t spanIndex, SpanRead& result) const;
    void MarkUnreadable(std::uint64_t sector, std::uint32_t spanIndex, std::byte* buffer, int error,
                        SpanRead& result) const;
    // Marks count sectors from span index spanIndex (member sector `sector`) unreadable for
    // `reason` and zeros them.
    void MarkRun(std::uint64_t sector, std::uint32_t spanIndex, std::uint32_t count,
                 std::byte* buffer, std::string reason, SpanRead& result) const;

    int fd_ = -1;
    int slot_ = 0;
    std::string path_;
    MemberLimits limits_;
};

} // namespace orvane
