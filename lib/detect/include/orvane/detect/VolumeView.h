#pragma once

#include "orvane/detect/Candidate.h"
#include "orvane/detect/SampleSet.h"

#include <cstddef>
#include <cstdint>

namespace orvane::detect {

// The volume as one candidate geometry assembles it from what was read of the members: a
// structure larger than a block is whole only when the geometry is right. An absent member's
// block is the XOR of the rest of its row. Reads only the samples: a range that falls outside
// them is not available.
class VolumeView {
public:
    // memberCount: the members as given (the samples may hold the XOR member after them).
    VolumeView(const SampleSet& samples, int memberCount, const Candidate& candidate);

    // A slot whose member is not settled yet: reads that need it fail.
    static constexpr int kUnsettled = -2;

    // Volume bytes [offset, offset + length) into out; false when some of them were not read.
    bool Read(std::uint64_t offset, std::size_t length, std::byte* out) const;

    // The unsettled slot the first failed read needed (the structures' links are followed
    // from their roots, so it is the one the rest depends on), or -1 when none was needed.
    int FirstWantedSlot() const;

private:
    bool ReadSector(std::uint64_t volumeSector, std::byte* out) const;

    const SampleSet& samples_;
    int members_;
    const Candidate& candidate_;
    ArrayMapping mapping_;
    mutable int firstUnsettled_ = -1;
    bool xorReadsAbsent_;
};

} // namespace orvane::detect
