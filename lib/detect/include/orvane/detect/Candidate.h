#pragma once

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/ArrayMapping.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::detect {

// One geometry that detection puts forward, with what speaks for it.
struct Candidate {
    int level = 5; // 0, 1, 4, 5, 6, 10; kLinear for a span
    ParityLayout layout = ParityLayout::LeftSymmetric;
    std::uint32_t blockSectors = 128;
    std::uint64_t dataStart = 0;
    std::uint32_t parityDelay = 1;
    // Member index (as given) of each slot in array order; -1 for the absent member.
    std::vector<int> order;
    // What md metadata adds: a data start per slot where they differ (empty: dataStart for
    // all), each slot's sectors in use counted from the start of the member (empty: up to the
    // smallest member's end), the RAID 10 copies ("n2", "f2", "o2").
    std::vector<std::uint64_t> dataStarts;
    std::vector<std::uint64_t> memberSectors;
    std::string copies = "n2";

    // Scores, larger is better.
    double anchorsAgreeing = 0; // anchors the mapping puts where they say they belong
    double anchorsUsable = 0;   // anchors this kind of array could have placed
    // Anchors in its parity blocks that are copies of a structure of the same row, at the same
    // offset: what parity holds beside a lone data block (Q too, beside the first).
    double anchorsEchoed = 0;
    int anchoredSlots = 0;       // slots whose member is placed by at least one anchor
    int linkedSlots = 0;         // slots placed by following the filesystem's links
    bool unanchored = false;     // nothing placed anything: a guess by continuity alone
    bool rotationPlaced = false; // the members ordered by where empty sectors put parity
    int layoutRows = 0;          // distinct row phases the anchors cover (RAID 5)
    int parityEmpty = 0;         // rows holding data where this geometry's parity is empty
    int parityRows = 0;          // rows with an empty sector beside data, counted for it
    // How unlikely it is that chance alone kept this geometry's parity off every empty sector
    // of the members present: the sum, over the rows it passes, of -ln(share of members
    // present not empty there).
    double parityWitness = 0;
    bool qJudged = false;  // parityEmpty also counts rows whose Q the members' XOR puts elsewhere
    double continuity = 0; // mean likeness of data across block boundaries
    int continuityBoundaries = 0; // informative boundaries counted
    int verifyChecked = 0;        // structures read through this geometry and checked
    int verifyPassed = 0;         // of those, whose checksums or links hold
    bool verified = false;        // the two above are counted
    double confidence = 0;
    std::vector<std::string> evidence;

    static constexpr int kLinear = -1;

    int Slots() const { return static_cast<int>(order.size()); }
    std::uint64_t DataStartOf(int slot) const {
        return dataStarts.empty() ? dataStart : dataStarts[static_cast<std::size_t>(slot)];
    }
    ArrayMapping Mapping() const;
    int MissingSlot() const {
        for (int s = 0; s < Slots(); ++s) {
            if (order[s] < 0) {
                return s;
            }
        }
        return -1;
    }
    bool SameGeometry(const Candidate& other) const {
        return level == other.level && (level == 0 || layout == other.layout) &&
               blockSectors == other.blockSectors && dataStart == other.dataStart &&
               (level == 0 || parityDelay == other.parityDelay) && order == other.order &&
               dataStarts == other.dataStarts && (level != 10 || copies == other.copies);
    }
};

// The engine's mapping of the rows of a RAID 0, 4, 5 or 6 array of `slotCount` members: which
// slot holds each data block of a row and where P and Q are. Detection has no row order of its
// own.
inline ArrayMapping RowMapping(int level, ParityLayout layout, int slotCount, std::uint32_t delay) {
    ArrayGeometry shape;
    shape.level = level == 0   ? ArrayLevel::Raid0
                  : level == 6 ? ArrayLevel::Raid6
                               : ArrayLevel::Raid5;
    shape.layout = layout;
    shape.parityDelay = delay;
    shape.memberCount = slotCount;
    return ArrayMapping(shape);
}

inline ArrayMapping Candidate::Mapping() const {
    return RowMapping(level, layout, Slots(), parityDelay);
}

} // namespace orvane::detect
