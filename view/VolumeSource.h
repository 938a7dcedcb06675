#pragma once

#include "RowCache.h"
#include "engine/ArrayGeometry.h"
#include "engine/ArrayMapping.h"
#include "engine/ArrayReader.h"
#include "engine/MemberDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace orvane::view {

// What one read of the volume found: the lost image sectors in the range read (ascending,
// merged; the buffer holds zeros there) and the unreadable member sectors met on the way.
struct VolumeRead {
    std::vector<SectorRange> lost;
    std::vector<MemberFault> memberFaults;
};

// The array's volume for any number of threads at once: every thread gets an ArrayReader of
// its own from a pool, and small reads go through a bounded cache of assembled pieces.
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
    std::unique_ptr<ArrayReader> TakeReader();
    void GiveBack(std::unique_ptr<ArrayReader> reader);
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
    std::vector<std::unique_ptr<ArrayReader>> pool_;
};

} // namespace orvane::view
