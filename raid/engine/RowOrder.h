#pragma once

#include "ArrangementJob.h"

#include <array>
#include <cstdint>

namespace orvane {

// The blocks of one row: which slot holds parity and in which order the data blocks follow
// one another in the array's logical stream.
struct RowPlan {
    int paritySlot = -1; // -1 for RAID 0
    int dataCount = 0;
    std::array<std::uint8_t, kMaxMembers> dataSlots{}; // the first dataCount entries count
};

// Order of the blocks of walked row rowIndex (0 for the row at dataStartSector, whatever
// dataStartSector is: parity rotation always starts at the first walked row).
//
// RAID 0: every slot in member order. RAID 5, with n members and r = rowIndex mod n:
//   left layouts   parity in slot n-1-r (the last member first, then one back per row);
//   right layouts  parity in slot r (the first member first, then one forward per row);
//   asymmetric     data in member order, skipping the parity slot;
//   symmetric      data starts on the slot after parity and wraps.
// With 4 members, row 1 has parity in slot 2; left-asymmetric copies 0, 1, 3 and
// left-symmetric 3, 0, 1.
RowPlan PlanRow(std::uint16_t raidLevel, ParityLayout layout, int memberCount,
                std::uint64_t rowIndex);

// Number of rows the walk visits. Row k starts at member sector dataStartSector + k x
// blockSectors and is walked while that offset is below memberSectors - dataStartSector, or
// while the whole row lies within the member (offset + blockSectors <= memberSectors). The
// second test keeps the last rows of arrays with a large data start: with data start 2048
// the first test alone would drop the last 2048 sectors of every member.
// Examples: data start 63, block 128, 1000 sectors: rows 63 ... 831 (7 rows); data start 0,
// block 128, 950 sectors: rows 0 ... 896 (8 rows, the last reaching past the member's end).
std::uint64_t WalkedRowCount(std::uint64_t dataStartSector, std::uint32_t blockSectors,
                             std::int64_t memberSectors);

// Sectors of the chunk of a block that starts at sectorInBlock: 16, or 8 for the last chunk
// of a block whose size is an odd multiple of 8 (a block of 8 is one chunk of 8, a block of
// 24 a chunk of 16 then one of 8).
inline std::uint32_t ChunkSectorsAt(std::uint32_t blockSectors, std::uint32_t sectorInBlock) {
    return blockSectors - sectorInBlock >= 16 ? 16 : 8;
}

} // namespace orvane
