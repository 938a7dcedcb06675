#pragma once

#include "orvane/detect/Candidate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A detected geometry as the main window's lists say it: the level (0 RAID 0, 1 RAID 5), the
// type (0 software: data from sector 63, blocks of 128 sectors, parity left-symmetric; 1
// hardware: data from sector 0, parity left-asymmetric, the block size chosen) and, slot by
// slot, the index of the disk detection was given, or -1 for the slot left empty.
struct WindowArray {
    std::uint16_t raidLevel = 1;
    std::uint16_t layoutKind = 0;
    std::uint32_t blockSectors = 128;
    std::vector<int> order;
};

// The window's form of candidate, when its lists can hold it: RAID 0 or RAID 5 as one of the
// two types, parity moving every row, one data start for all members, every member used to its
// end, a block size the list offers (blockSizes), a disk count the list offers (diskCounts)
// and at most one slot empty (none for RAID 0). Otherwise nothing, and why says what does not
// fit, as a sentence.
std::optional<WindowArray> FitToWindow(const detect::Candidate& candidate,
                                       const std::vector<std::uint32_t>& blockSizes,
                                       const std::vector<int>& diskCounts, std::string& why);

} // namespace orvane
