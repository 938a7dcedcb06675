#pragma once

#include "orvane/assemble/ConsistencyCheck.h"

#include <string>
#include <vector>

namespace orvane::linearize {

// The rows a consistency check found disagreeing, as a GNU ddrescue mapfile over the image's
// bytes: "-" for every data block of such a row, "+" for the rest (a check stopped early:
// "?" from where it stopped on). creator: "raid-linearize (Orvane) 1.9.4".
std::string InconsistentMapText(const ConsistencyReport& report, const std::string& creator,
                                std::uint64_t checkedSectors);

// What the check found, a line each: the rows checked and those that disagree, the rows no
// member could be read for, and per member what points at it. slotPaths: the members as given,
// in slot order. parityQ: a RAID 6 array (whose syndromes name a member; RAID 5 parity cannot).
std::vector<std::string> ConsistencySummary(const ConsistencyReport& report,
                                            const std::vector<std::string>& slotPaths,
                                            bool parityQ);

// The same as one JSON object: the counts, the ranges of image sectors that disagree, and per
// member its path, the rows it alone explains, where they lie and whether it looks stale.
std::string ConsistencyJson(const ConsistencyReport& report,
                            const std::vector<std::string>& slotPaths, bool parityQ);

} // namespace orvane::linearize
