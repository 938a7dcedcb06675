#pragma once

#include "engine/ArrangementJob.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kSlotMessage =
    "Please select all the disks in the array, under RAID 5 you can leave on disk blank.";
inline constexpr const char* kDuplicateDiskMessage = "Duplicate disk found";

// The disk number a member slot's label names: the one or two characters after its last
// blank, read as leading decimal digits ("Maxtor 6Y080   Disk 12" -> 12, "x   Disk ab" -> 0).
// Nothing when the label has no blank or more than two characters follow it.
std::optional<std::uint16_t> DiskNumberOfLabel(const std::string& label);

// Checks the member slots' texts (row order, "" for an empty slot) and fills the job's
// members and memberSectors slot by slot, as Start does. sectorsOf gives a disk's size in
// sectors (0 when unknown). Returns the message to show, or nothing when every slot passed.
// On failure the job keeps what was written up to the failing slot.
std::optional<std::string> FillMembers(ArrangementJob& job, const std::vector<std::string>& slots,
                                       const std::function<std::int64_t(std::uint16_t)>& sectorsOf);

} // namespace orvane
