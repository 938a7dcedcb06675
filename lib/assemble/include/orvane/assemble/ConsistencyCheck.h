#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/WalkReport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What the rows of one member tell against it: the rows whose disagreement it alone explains
// (RAID 6: the syndromes point at its block, or at its P or Q), and where they lie.
struct MemberBlame {
    std::uint64_t rows = 0;
    std::uint64_t firstImageSector = 0; // of the first such row
    std::uint64_t lastImageSector = 0;  // of the last such row
};

// What a consistency check found.
struct ConsistencyReport {
    // Empty when the check ran to its end (or was stopped: see stopped); else why it could
    // not run: not a parity array, a member absent or not openable, no memory.
    std::string error;
    bool stopped = false;
    std::uint64_t rowsChecked = 0;
    std::uint64_t rowsInconsistent = 0;
    // Rows a member could not deliver a sector of: not checked, and not counted above.
    std::uint64_t rowsUnreadable = 0;
    // RAID 6: inconsistent rows no single member explains (two or more blocks changed).
    std::uint64_t rowsUnexplained = 0;
    // The image sectors of every inconsistent row (all its data blocks), ascending, adjacent
    // rows merged.
    std::vector<SectorRange> inconsistentRanges;
    // Per slot.
    std::array<MemberBlame, kMaxMembers> blame{};
    std::uint64_t imageSectors = 0;
    // The image sectors of the rows checked so far (all of them unless stopped).
    std::uint64_t checkedSectors = 0;
};

// Reads every row of a complete RAID 4, 5 or 6 array (the job's geometry and members; no
// member absent) and checks its redundancy: RAID 4 and 5 rows whose blocks do not XOR to zero;
// RAID 6 rows where P or Q disagrees with the data, and where one block alone explains both
// (P and Q each off alone, or the two syndromes in the ratio of one data block's coefficient
// at every byte), that block's member. Parity alone cannot tell which member of a RAID 5 row
// is wrong; the report leaves its blame empty. Members are read band by band as the walk reads
// them (the same memory whatever the array's size); job.stopRequested stops the check between
// bands. progress gets the image bytes checked.
ConsistencyReport CheckConsistency(ArrangementJob& job, ProgressSink& progress);

} // namespace orvane
