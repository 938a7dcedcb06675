#pragma once

#include "orvane/geometry/ArrangementJob.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kSlotMessage =
    "Please select all the disks in the array, under RAID 5 you can leave on disk blank.";
inline constexpr const char* kDuplicateDiskMessage = "Duplicate disk found";

// Checks the member slots (row order: the disk number placed there, or nothing for an empty
// slot) and fills the job's members and memberSectors slot by slot, as Start does. sectorsOf
// gives a disk's size in sectors (0 when unknown). Returns the message to show, or nothing
// when every slot passed. On failure the job keeps what was written up to the failing slot.
std::optional<std::string> FillMembers(ArrangementJob& job,
                                       const std::vector<std::optional<std::uint16_t>>& slots,
                                       const std::function<std::int64_t(std::uint16_t)>& sectorsOf);

// Whether Start can pass with this many filled slots: every slot filled, or (RAID 5) all but
// one.
bool EnoughSlotsFilled(std::uint16_t raidLevel, int slotCount, int filledSlots);

} // namespace orvane
