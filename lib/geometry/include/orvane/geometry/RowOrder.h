#pragma once

#include <cstdint>

namespace orvane {

// Number of rows the walk visits. Row k starts at member sector dataStartSector + k x
// blockSectors and is walked while that offset is below memberSectors - dataStartSector, or
// while the whole row lies within the member (offset + blockSectors <= memberSectors). The
// second test keeps the last rows of arrays with a large data start: with data start 2048
// the first test alone would drop the last 2048 sectors of every member.
// Examples: data start 63, block 128, 1000 sectors: rows 63 ... 831 (7 rows); data start 0,
// block 128, 950 sectors: rows 0 ... 896 (8 rows, the last reaching past the member's end).
std::uint64_t WalkedRowCount(std::uint64_t dataStartSector, std::uint32_t blockSectors,
                             std::int64_t memberSectors);

// Sectors of the chunk of a block that starts at sectorInBlock: 16, or what is left of the
// block when that is less (a block of 8 is one chunk of 8, a block of 24 a chunk of 16 then
// one of 8; a span's last piece of a member may leave fewer).
inline std::uint32_t ChunkSectorsAt(std::uint32_t blockSectors, std::uint32_t sectorInBlock) {
    return blockSectors - sectorInBlock >= 16 ? 16 : blockSectors - sectorInBlock;
}

} // namespace orvane
