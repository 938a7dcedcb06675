#pragma once

#include "orvane/assemble/ArrayReader.h"
#include "orvane/geometry/ArrayGeometry.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/view/RowCache.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orvane::view {

// What one read of the volume found: the lost image sectors in the range read (ascending,
// merged; the buffer holds zeros there), the unreadable member sectors met on the way, and
// lines for the user (a member that now counts as gone).
struct VolumeRead {
    std::vector<SectorRange> lost;
    std::vector<MemberFault> memberFaults;
    std::vector<std::string> notes;
};

// A member whose failed reads have cost this long with no good read in between counts as
// gone: the array does without it, as without an absent member.
inline constexpr std::chrono::seconds kGoneAfterFailing{30};

// The array's volume for any number of threads at once: every thread gets an ArrayReader of
// its own from a pool, and small reads go through a bounded cache of assembled pieces.
//
// A dying member is read as the walk reads it: each data block first in one large read; a
// block that fails is rebuilt at once from the other members without asking the failing one
// again, and only what nothing can rebuild is read from it block by block.
class VolumeSource {
public:
    // devices: one per slot, null for an absent slot; they must outlive the source.
    VolumeSource(const ArrayGeometry& geometry, std::vector<const MemberDevice*> devices,
                 std::uint64_t cacheBytes);

    std::uint64_t ImageBytes() const { return imageBytes_; }
    // No slot is absent (members may still fail to read).
    bool AllMembersPresent() const;
    // Some member is a file in memory (tmpfs), whose pages cost more to move into a pipe one
    // by one than to copy.
    bool AnyMemberInMemory() const;

    // Reads [offset, offset + length) of the image into buffer. Bytes past the image's end
    // read as zeros.
    VolumeRead Read(std::uint64_t offset, std::size_t length, std::byte* buffer);

    // Moves [offset, offset + length) of the image into a pipe (its write end) without copying,
    // when the range is whole sectors and every data block in it reads whole from its member:
    // the same bytes Read gives then, with nothing lost and nothing to report. False when not;
    // the pipe may then hold part of the range.
    bool MoveStraight(std::uint64_t offset, std::size_t length, int pipeFd);

private:
    // Slots by bit: members a reader treats as absent.
    using SlotMask = std::uint64_t;

    std::unique_ptr<ArrayReader> TakeReader(SlotMask absent);
    void GiveBack(SlotMask absent, std::unique_ptr<ArrayReader> reader);
    // Reads image sectors through a reader that leaves out the members in absent; returns the
    // lost ones and adds the faults met.
    std::vector<SectorRange> ReadWithout(SlotMask absent, std::uint64_t firstSector,
                                         std::uint64_t sectorCount, std::byte* buffer,
                                         VolumeRead& result);
    // Counts a read of slot's member: good, or failed after costing `took`.
    void NoteRead(int slot, bool good, std::chrono::steady_clock::duration took,
                  VolumeRead* result);
    // Members that count as gone, and those whose last read failed.
    SlotMask Gone() const { return gone_.load(std::memory_order_acquire); }
    SlotMask Failing() const { return failing_.load(std::memory_order_acquire); }
    std::shared_ptr<const CachedPiece> Piece(std::uint64_t index, VolumeRead& result);
    // Reads image sectors [firstSector, endSector) straight from the members while each data
    // block reads whole; returns the sector where it stopped (endSector when all did).
    std::uint64_t ReadStraight(std::uint64_t firstSector, std::uint64_t endSector,
                               std::byte* buffer);
    // Reads whole image sectors into buffer through the engine's reader (straight where the
    // blocks read whole, rebuilt row by row where not); returns the lost ones and adds the
    // faults met.
    std::vector<SectorRange> ReadRange(std::uint64_t firstSector, std::uint64_t sectorCount,
                                       std::byte* buffer, VolumeRead& result);

    ArrayGeometry geometry_;
    std::vector<const MemberDevice*> devices_;
    std::uint64_t imageBytes_;
    ArrayMapping mapping_;
    RowCache cache_;
    std::mutex poolMutex_;
    std::vector<std::pair<SlotMask, std::unique_ptr<ArrayReader>>> pool_;
    std::mutex healthMutex_;
    std::vector<std::chrono::steady_clock::duration> failedFor_; // per slot, since a good read
    std::atomic<SlotMask> gone_{0};
    std::atomic<SlotMask> failing_{0};
};

} // namespace orvane::view
