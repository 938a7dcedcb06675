#pragma once

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/RowAssembler.h"
#include "orvane/geometry/WalkReport.h"
#include "orvane/io/MemberDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

// What one read of the image found.
struct ArrayRead {
    std::vector<SectorRange> lost;         // image sectors written as zeros, ascending, merged
    std::uint64_t sectorsRecovered = 0;    // unreadable member sectors rebuilt
    std::vector<MemberFault> memberFaults; // unreadable member sectors met, as found
};

// Reads any range of the image, rebuilding through the same row assembly as the stripe walk:
// the bytes and the lost sectors of a range are exactly those the walk writes and lists for
// it. Reads only what it needs: for a complete array the data blocks themselves; the other
// members of a row only where a data sector cannot be read.
//
// One thread at a time per reader (each thread of a caller makes its own; they may share the
// member devices).
class ArrayReader {
public:
    // devices: one per slot of a valid geometry (ValidateGeometry), null for an absent slot;
    // they must outlive the reader.
    ArrayReader(const ArrayGeometry& geometry, std::vector<const MemberDevice*> devices);
    ArrayReader(const ArrayReader&) = delete;
    ArrayReader& operator=(const ArrayReader&) = delete;
    ~ArrayReader();

    const ArrayMapping& Mapping() const { return mapping_; }
    std::uint64_t ImageSectors() const { return mapping_.Geometry().imageSectors; }

    // Reads image sectors [firstSector, firstSector + sectorCount) into buffer. Sectors past
    // the image's end read as zeros and are not lost.
    ArrayRead Read(std::uint64_t firstSector, std::uint64_t sectorCount, std::byte* buffer);
    // The same for any byte range.
    ArrayRead ReadBytes(std::uint64_t offset, std::size_t length, std::byte* buffer);

private:
    class Source;

    ArrayMapping mapping_;
    std::vector<const MemberDevice*> devices_;
    std::unique_ptr<Source> source_;
    RowAssembler assembler_;
    std::vector<std::byte> edge_; // a partly wanted sector of ReadBytes
};

} // namespace orvane
