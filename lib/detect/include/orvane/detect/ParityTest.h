#pragma once

#include "orvane/detect/SampleSet.h"

#include <cstdint>
#include <vector>

namespace orvane::detect {

// The XOR of all members at the same offset, counted over the sectors where some member holds
// data: on a complete RAID 5 it is zero on (almost) every written sector, whatever the order,
// layout or block size; on a RAID 0, a RAID 5 with a member absent or unrelated disks almost
// never. Counted per MiB window, so that the area before the data start (which holds no
// parity) does not hide it.
struct ParityTest {
    std::uint64_t informativeSectors = 0; // some member non-zero
    std::uint64_t zeroXorSectors = 0;     // of those, XOR zero
    int parityWindows = 0;                // windows where the XOR vanishes on >= 90 %
    int plainWindows = 0;                 // windows where it vanishes on < 50 %
    int plainWindowsAfterParity = 0;      // of those, after the first parity window
    std::uint64_t firstParitySector = 0;  // first sector of the first parity window
    // The member whose leaving out makes the rest XOR to zero wherever something vanishes at
    // all (a foreign disk among a complete RAID 5), by index; empty when no one member or
    // several do. A candidate only: the rest must then hold parity without it.
    std::vector<int> outsiders;
    // Sectors where leaving out some one member makes the rest XOR to zero: on a complete
    // RAID 6 that member is the row's Q, and it moves from member to member.
    std::uint64_t oneOutZeroSectors = 0;
    int membersLeftOut = 0; // members that were that one member somewhere
    // Of those sectors, the most where it was one and the same member: Q moves on row by
    // row, and a filler before the data start can vanish without one member throughout.
    std::uint64_t mostOneOutByOne = 0;
    // The same per MiB window, as for single parity: windows where leaving out one member
    // makes the rest XOR to zero on >= 90 % of written sectors, and windows after the first
    // of them where that holds on < 50 %.
    int qWindows = 0;
    int plainWindowsAfterQ = 0;

    // Members equal to each other on every informative sector (mirrors), as pairs of indexes.
    std::vector<std::pair<int, int>> equalPairs;

    bool Complete() const {
        return (parityWindows >= 2 && plainWindowsAfterParity * 8 <= parityWindows) ||
               (informativeSectors >= 256 && zeroXorSectors * 20 >= informativeSectors * 19);
    }
    // Complete, but with windows after the parity began where the XOR does not vanish: a
    // pattern before the data start that happens to XOR to zero (a filler numbering the
    // members 0 to 3) reads as parity there, and the array after it may hold none. Arrays
    // without parity stay in the running, for the structures to judge.
    bool Mixed() const {
        return Complete() && plainWindowsAfterParity >= 2 &&
               plainWindowsAfterParity * 32 > parityWindows;
    }
    bool QRotates() const {
        return !Complete() && informativeSectors >= 256 && membersLeftOut >= 3 &&
               ((oneOutZeroSectors - mostOneOutByOne) * 10 >=
                    (informativeSectors - mostOneOutByOne) * 7 ||
                (qWindows >= 2 && plainWindowsAfterQ * 8 <= qWindows));
    }
    double Rate() const {
        return informativeSectors == 0 ? 0.0 : double(zeroXorSectors) / double(informativeSectors);
    }
};

// Runs the test over the members as read (not over the XOR member), all but `leaveOut` when
// it names one.
ParityTest RunParityTest(const SampleSet& samples, int memberCount, int leaveOut = -1);

} // namespace orvane::detect
