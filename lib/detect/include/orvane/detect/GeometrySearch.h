#pragma once

#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/Candidate.h"
#include "orvane/detect/ParityTest.h"
#include "orvane/detect/SampleSet.h"

#include <atomic>
#include <optional>
#include <vector>

namespace orvane::detect {

struct SearchLimits {
    std::optional<int> level;               // 0 or 5 when the user names it
    std::optional<int> membersExpected;     // slots of the array, the absent one counted
    const std::atomic<int>* stop = nullptr; // when set and non-zero, the search ends early
};

// Finds the geometries the evidence supports, best first. For each kind of array the parity
// test allows (a complete RAID 5; else a RAID 0 of the members or a RAID 5 with one member
// absent, whose data is the XOR member), each block size and each data start the anchors vote
// for, and each layout, the anchors are placed by the engine's row plan and every member is
// given the slot most of its anchors agree on. Members no anchor places are tried in every
// free slot and ordered by the filesystem's structures read through each order, then by
// continuity; where anchors are few or leave many members, the filesystem's links are
// followed to place them slot by slot. With no anchor at all the plain readings of every kind
// and block size are ranked by continuity, marked as guesses. Every candidate is read through
// before ranking. Returns at most maxCandidates, with evidence and confidence filled.
std::vector<Candidate> SearchGeometry(const SampleSet& samples, int memberCount,
                                      const AnchorScan& scan, const ParityTest& parity,
                                      const SearchLimits& limits, int maxCandidates = 5);

} // namespace orvane::detect
