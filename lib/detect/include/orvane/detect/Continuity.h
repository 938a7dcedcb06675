#pragma once

#include "orvane/detect/Candidate.h"
#include "orvane/detect/SampleSet.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::detect {

// How much the data at the end of one block looks like the data at the start of the block
// that follows it in the volume. Files run on across block boundaries, so the right order
// puts alike sectors side by side more often than a wrong one does. The table holds, for
// every sampled row of one block size and data start, the first and last sector's character
// of every member's block, so that many orders can be scored without reading again.
class Continuity {
public:
    // memberCount counts the XOR member when the samples hold it.
    Continuity(const SampleSet& samples, int memberCount, std::uint32_t blockSectors,
               std::uint64_t dataStart, int maxRows = 4096);

    // Mean likeness (0 to 1) over the informative boundaries the candidate's order walks in
    // the sampled rows; boundaries where both sectors are empty do not count. Members are
    // indexes into the samples; the absent slot is the XOR member when there is one, and
    // otherwise its boundaries are skipped.
    double Score(const Candidate& candidate, int xorMember, int* boundaries = nullptr) const;

private:
    using Character = std::array<std::uint8_t, 16>; // high-nibble histogram, /2 per sector
    static Character Of(const std::byte* sector);
    static double Likeness(const Character& a, const Character& b, bool& informative);

    int members_;
    std::vector<std::uint64_t> rows_;     // row numbers sampled
    std::vector<Character> first_, last_; // [row index * members + member]
};

} // namespace orvane::detect
