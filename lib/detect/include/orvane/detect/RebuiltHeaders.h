#pragma once

#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/Candidate.h"
#include "orvane/detect/GeometrySearch.h"
#include "orvane/detect/SampleSet.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::detect {

// A filesystem's headers read through a reading that rebuilds the volume's first sectors.
struct RebuiltHeaders {
    FilesystemHeaders headers;
    Candidate reading;
};

// Where no member holds a superblock or boot sector, the volume's first block may lie on an
// absent member of a RAID 6 (a FAT or exFAT keeps its backup boot sector in that block too,
// and a small ext4 has no second superblock). The first row of a RAID 6 is P, Q and the data
// blocks in order in every layout, up to which slot comes first, and the volume's first
// sectors lie at the data start of every member whatever the block size: so each placing of
// the members present around an absent first data block, at each of `dataStarts` and where
// the area before the data seems to end, rebuilds those sectors from P and Q. The first that holds
// a header gives it; the search then knows the filesystem and weighs every reading as usual.
std::optional<RebuiltHeaders> RebuildHeaders(const SampleSet& samples, int memberCount,
                                             std::vector<std::uint64_t> dataStarts,
                                             const SearchLimits& limits);

} // namespace orvane::detect
