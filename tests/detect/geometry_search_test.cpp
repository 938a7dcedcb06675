// The search's weighing of structures, on anchors laid out by hand where a filesystem would
// need luck to lay them out so.

#include "ArrayStriper.h"
#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/GeometrySearch.h"
#include "orvane/detect/ParityTest.h"
#include "orvane/detect/SampleSet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace orvane;
using namespace orvane::detect;
using namespace orvane::test;

namespace {

constexpr std::uint32_t kBlock = 8;
constexpr int kRows = 64;

// Every third of `blocks` data blocks of `volume` ends in three empty sectors.
void EmptyEveryThirdBlockEnd(std::vector<std::byte>& volume, std::size_t blocks) {
    for (std::size_t block = 1; block < blocks; block += 3) {
        std::fill_n(volume.begin() + static_cast<std::ptrdiff_t>((block * kBlock + 5) * 512),
                    3 * 512, std::byte{0});
    }
}

// The members `geometry` stripes `volume` onto, in the order given: slot s goes to member
// memberOfSlot[s]; a slot of -1 is absent and left out.
std::vector<std::vector<std::byte>> MembersAsGiven(const std::vector<std::byte>& volume,
                                                   const StripeGeometry& geometry,
                                                   const std::vector<int>& memberOfSlot) {
    const auto slots = StripeImage(volume, geometry);
    std::vector<std::vector<std::byte>> members(static_cast<std::size_t>(
        std::count_if(memberOfSlot.begin(), memberOfSlot.end(), [](int m) { return m >= 0; })));
    for (std::size_t slot = 0; slot < memberOfSlot.size(); ++slot) {
        if (memberOfSlot[slot] >= 0) {
            members[static_cast<std::size_t>(memberOfSlot[slot])] = slots[slot];
        }
    }
    return members;
}

// Puts `sectors` of filler before `member`'s bytes, each sector numbering `number` and itself.
void PutNumberedFiller(std::vector<std::byte>& member, int number, std::uint64_t sectors) {
    std::vector<std::byte> filled(sectors * 512);
    for (std::uint64_t sector = 0; sector < sectors; ++sector) {
        char text[32];
        std::snprintf(text, sizeof text, "FILL%04d%012llu", number,
                      static_cast<unsigned long long>(sector));
        std::memcpy(filled.data() + sector * 512, text, 20);
    }
    member.insert(member.begin(), filled.begin(), filled.end());
}

// A structure at each of the first `offsets` sectors of every data block of `row`, as
// `reading` lays the row out, saying where in the volume it belongs.
void LayStructures(AnchorScan& scan, const Candidate& reading, std::uint64_t row,
                   std::uint32_t offsets = kBlock) {
    const ArrayMapping mapping = reading.Mapping();
    const RowPlan plan = mapping.Plan(row);
    for (int d = 0; d < plan.dataCount; ++d) {
        for (std::uint32_t offset = 0; offset < offsets; ++offset) {
            Anchor a;
            a.kind = Anchor::Kind::BtrfsNode;
            a.member = reading.order[static_cast<std::size_t>(plan.DataMember(d))];
            a.memberSector = row * kBlock + offset;
            a.volumeSector[0] =
                (row * static_cast<std::uint64_t>(plan.dataCount) + static_cast<std::uint64_t>(d)) *
                    kBlock +
                offset;
            scan.anchors.push_back(a);
        }
    }
}

// Self-checking structures at the same sector of three members XOR to one that still checks
// out (CRCs are linear), naming the XOR of their addresses: for three of four consecutive
// blocks, the fourth. On the XOR member such an echo reads like the structure of an absent
// member. A RAID 0 whose every structure lands must not lose to a RAID 5 with a member
// absent, its parity moving late, that only the echoes speak for.
TEST(GeometrySearch, EchoesOnTheXorMemberMakeNoRaid0AParityArray) {
    const int memberOfSlot[4] = {2, 0, 3, 1};
    std::vector<std::vector<std::byte>> members;
    for (int m = 0; m < 4; ++m) {
        members.push_back(PatternBytes(kRows * kBlock * 512, 40 + m));
    }
    SampleSet samples;
    samples.SetMembers(members);
    const ParityTest parity = RunParityTest(samples, 4);
    samples.AddXorMember();

    AnchorScan scan;
    auto add = [&](int member, std::uint64_t row, int slot, std::uint32_t offset) {
        Anchor a;
        a.kind = Anchor::Kind::BtrfsNode;
        a.member = member;
        a.memberSector = row * kBlock + offset;
        a.volumeSector[0] = (row * 4 + static_cast<std::uint64_t>(slot)) * kBlock + offset;
        scan.anchors.push_back(a);
    };
    // Row 9: nodes in slots 1 to 3, none in slot 0, and their echoes on the XOR member naming
    // slot 0's block. Rows 10 to 16: nodes in every slot.
    for (std::uint32_t offset = 0; offset < kBlock; ++offset) {
        for (int slot = 1; slot < 4; ++slot) {
            add(memberOfSlot[slot], 9, slot, offset);
        }
        add(4, 9, 0, offset);
        for (std::uint64_t row = 10; row <= 16; ++row) {
            for (int slot = 0; slot < 4; ++slot) {
                add(memberOfSlot[slot], row, slot, offset);
            }
        }
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, 4, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 0) << "level " << best.level << ", parity delay " << best.parityDelay;
    EXPECT_EQ(best.blockSectors, kBlock);
    EXPECT_EQ(best.dataStart, 0u);
    EXPECT_EQ(best.order, (std::vector<int>{2, 0, 3, 1}));
}

// Structures only in rows where a parity moving every 4 rows sits where one moving every row
// does (rows 0, 5, 10, 15 of four members): they place every member under both delays alike.
// The empty sectors decide: under the right delay no row's parity is empty beside data.
TEST(GeometrySearch, EmptySectorsTellADelayTheStructuresCannot) {
    constexpr int kMembers = 4;
    constexpr int kData = kMembers - 1;
    std::vector<std::byte> volume = PatternBytes(kRows * kData * kBlock * 512, 50);
    EmptyEveryThirdBlockEnd(volume, kRows * kData);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    geometry.parityDelay = 4;
    Candidate truth;
    truth.level = 5;
    truth.layout = ParityLayout::LeftSymmetric;
    truth.blockSectors = kBlock;
    truth.parityDelay = 4;
    truth.order = {3, 1, 0, 2};
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kMembers);
    AnchorScan scan;
    for (const std::uint64_t row : {0, 5, 10, 15}) {
        LayStructures(scan, truth, row);
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, kMembers, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 5);
    EXPECT_EQ(best.layout, ParityLayout::LeftSymmetric);
    EXPECT_EQ(best.parityDelay, 4u);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 5 of five, one absent, its parity on the absent member for the first 16 rows, where
// every structure lies: there the members present read exactly as a RAID 0 of four. In every
// later row the parity keeps off the empty sectors, which no RAID 0 member does by chance.
TEST(GeometrySearch, ParityKeptOffEmptySectorsTellsARaid5FromARaid0OfTheRest) {
    constexpr int kMembers = 5;
    constexpr int kData = kMembers - 1;
    constexpr std::uint64_t kLongRows = 160;
    constexpr std::uint32_t kDelay = 16;
    std::vector<std::byte> volume = PatternBytes(kLongRows * kData * kBlock * 512, 60);
    EmptyEveryThirdBlockEnd(volume, kLongRows * kData);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::RightAsymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    geometry.parityDelay = kDelay;
    // Slot 0 is absent; the others are given in another order.
    Candidate truth;
    truth.level = 5;
    truth.layout = ParityLayout::RightAsymmetric;
    truth.blockSectors = kBlock;
    truth.parityDelay = kDelay;
    truth.order = {-1, 2, 0, 3, 1};
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kMembers - 1);
    samples.AddXorMember();
    AnchorScan scan;
    for (std::uint64_t row = 0; row < 8; ++row) {
        LayStructures(scan, truth, row);
    }

    const std::vector<Candidate> candidates =
        SearchGeometry(samples, kMembers - 1, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 5) << "level " << best.level;
    EXPECT_EQ(best.parityDelay, kDelay);
    EXPECT_EQ(best.order, truth.order);
}

// A complete RAID 6 whose Q stays on a member for 8 rows, with nothing but the first row's
// structures to place anything: every longer delay and either rotation place them alike. The
// XOR of all members is each row's Q, which shows the member holding it in every row, and so
// the rotation, its delay and the order of every member.
TEST(GeometrySearch, TheMembersXorShowsARaid6sQAndSoItsRotation) {
    constexpr int kMembers = 5;
    constexpr int kData = kMembers - 2;
    constexpr std::uint64_t kQRows = 120;
    constexpr std::uint32_t kDelay = 8;
    const std::vector<std::byte> volume = PatternBytes(kQRows * kData * kBlock * 512, 70);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid6;
    geometry.layout = ParityLayout::RightAsymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    geometry.parityDelay = kDelay;
    Candidate truth;
    truth.level = 6;
    truth.layout = ParityLayout::RightAsymmetric;
    truth.blockSectors = kBlock;
    truth.parityDelay = kDelay;
    truth.order = {3, 0, 4, 1, 2};
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kMembers);
    ASSERT_TRUE(parity.QRotates());
    AnchorScan scan;
    LayStructures(scan, truth, 0);

    const std::vector<Candidate> candidates = SearchGeometry(samples, kMembers, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 6);
    EXPECT_EQ(best.blockSectors, kBlock);
    EXPECT_EQ(best.parityDelay, kDelay);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 5 with parity moving every 8 rows, where more structures (parity blocks' echoes, say)
// happen to fit a delay of 16: that reading places 344 against the right one's 320, but its
// parity is empty beside data in row after row. Past a fifth of the rows it places its parity
// on data members, and the reading that keeps it off them goes first.
TEST(GeometrySearch, ParityOnDataMembersOutweighsAFewMoreStructures) {
    constexpr int kMembers = 5;
    constexpr int kData = kMembers - 1;
    constexpr std::uint64_t kRowsHere = 160;
    std::vector<std::byte> volume = PatternBytes(kRowsHere * kData * kBlock * 512, 80);
    EmptyEveryThirdBlockEnd(volume, kRowsHere * kData);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    geometry.parityDelay = 8;
    Candidate truth;
    truth.level = 5;
    truth.layout = ParityLayout::LeftSymmetric;
    truth.blockSectors = kBlock;
    truth.parityDelay = 8;
    truth.order = {2, 4, 0, 3, 1};
    Candidate other = truth;
    other.parityDelay = 16;
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kMembers);
    AnchorScan scan;
    // Rows 0 to 7 read alike under both delays; 8 to 10 fit 16 only, 16 and 17 fit 8 only.
    for (std::uint64_t row = 0; row < 8; ++row) {
        LayStructures(scan, truth, row);
    }
    LayStructures(scan, other, 8);
    LayStructures(scan, other, 9);
    LayStructures(scan, other, 10, 6);
    LayStructures(scan, truth, 16);
    LayStructures(scan, truth, 17);

    const std::vector<Candidate> candidates = SearchGeometry(samples, kMembers, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 5);
    EXPECT_EQ(best.parityDelay, 8u);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 6 of four with two members absent, its parity moving every 2 rows: wherever the
// members present hold data, they hold it where a RAID 0 of the two would. In the rows whose
// parity is on a member present and whose first data block is on an absent one, that parity
// is a copy of the block where the rest of the row is empty, and the RAID 0 reading counts the
// copy as a structure it places. The copies are explained by the parity, which keeps off the
// empty sectors in every row, and the RAID 6 goes first.
TEST(GeometrySearch, ParityCopiesOfAbsentBlocksSpeakForTheParityReading) {
    constexpr int kMembers = 4;
    constexpr int kData = kMembers - 2;
    constexpr std::uint64_t kRowsHere = 160;
    std::vector<std::byte> volume = PatternBytes(kRowsHere * kData * kBlock * 512, 90);
    EmptyEveryThirdBlockEnd(volume, kRowsHere * kData);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid6;
    geometry.layout = ParityLayout::RightAsymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    geometry.parityDelay = 2;
    Candidate truth;
    truth.level = 6;
    truth.layout = ParityLayout::RightAsymmetric;
    truth.blockSectors = kBlock;
    truth.parityDelay = 2;
    truth.order = {0, -1, -1, 1};
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kData);
    AnchorScan scan;
    const ArrayMapping mapping = truth.Mapping();
    for (std::uint64_t row = 0; row < 48; ++row) {
        const RowPlan plan = mapping.Plan(row);
        const int pMember = truth.order[static_cast<std::size_t>(plan.pMember)];
        for (int d = 0; d < plan.dataCount; ++d) {
            const int member = truth.order[static_cast<std::size_t>(plan.DataMember(d))];
            // A block on a member present, or the copy of the first on the parity's member.
            const int holder = member >= 0 ? member : d == 0 ? pMember : -1;
            for (std::uint32_t offset = 0; offset < kBlock && holder >= 0; ++offset) {
                Anchor a;
                a.kind = Anchor::Kind::BtrfsNode;
                a.member = holder;
                a.memberSector = row * kBlock + offset;
                a.volumeSector[0] = (row * kData + static_cast<std::uint64_t>(d)) * kBlock + offset;
                scan.anchors.push_back(a);
            }
        }
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, kData, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 6) << "level " << best.level;
    EXPECT_EQ(best.layout, ParityLayout::RightAsymmetric);
    EXPECT_EQ(best.parityDelay, 2u);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 0 of four whose members hold, before the data start, a filler numbering each member
// and sector: the numbers 0 to 3 XOR to zero, so the XOR of all members vanishes on most of
// what was read, as on a complete RAID 5. The windows after that filler do not vanish, and
// the RAID 0 that the structures place stays in the running and goes first.
TEST(GeometrySearch, AFillerThatXorsToZeroLeavesARaid0InTheRunning) {
    constexpr int kMembers = 4;
    constexpr std::uint64_t kPrefix = 24 * 2048;
    constexpr std::uint64_t kDataRows = 2 * 2048 / kBlock;
    const std::vector<std::byte> volume = PatternBytes(kDataRows * kMembers * kBlock * 512, 100);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid0;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    Candidate truth;
    truth.level = 0;
    truth.blockSectors = kBlock;
    truth.dataStart = kPrefix;
    truth.order = {1, 3, 0, 2};
    std::vector<std::vector<std::byte>> members = MembersAsGiven(volume, geometry, truth.order);
    for (int m = 0; m < kMembers; ++m) {
        PutNumberedFiller(members[static_cast<std::size_t>(m)], m, kPrefix);
    }
    SampleSet samples;
    samples.SetMembers(members);
    const ParityTest parity = RunParityTest(samples, kMembers);
    ASSERT_TRUE(parity.Complete());
    ASSERT_TRUE(parity.Mixed());
    AnchorScan scan;
    for (std::uint64_t row = 0; row < kDataRows; row += 16) {
        for (int slot = 0; slot < kMembers; ++slot) {
            Anchor a;
            a.kind = Anchor::Kind::ExtInode;
            a.member = truth.order[static_cast<std::size_t>(slot)];
            a.memberSector = kPrefix + row * kBlock;
            a.volumeSector[0] = (row * kMembers + static_cast<std::uint64_t>(slot)) * kBlock;
            scan.anchors.push_back(a);
        }
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, kMembers, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 0) << "level " << best.level;
    EXPECT_EQ(best.dataStart, kPrefix);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 6 of six with its first slot absent, behind a filler that numbers each member's slot
// (1 to 5) and sector: without slot 1 the filler XORs to zero on twice as many sectors as the
// data, as a complete RAID 6 does without its Q. Q moves on from row to row, though, and
// in the data every other block is empty, so that leaving out the row's Q makes the rest
// vanish wherever the absent member's block is empty: several members are left out somewhere,
// but one of them throughout. That is no rotating Q, and the RAID 6 with a member absent that
// the structures place stays in the running and goes first.
TEST(GeometrySearch, AFillerThatVanishesWithoutOneMemberIsNoRotatingQ) {
    constexpr int kSlots = 6;
    constexpr int kData = kSlots - 2;
    constexpr std::uint64_t kPrefix = 4096;
    constexpr std::uint64_t kDataRows = 2048 / kBlock;
    std::vector<std::byte> volume = PatternBytes(kDataRows * kData * kBlock * 512, 102);
    for (std::size_t block = 0; block < kDataRows * kData; block += 2) {
        std::fill_n(volume.begin() + static_cast<std::ptrdiff_t>(block * kBlock * 512),
                    kBlock * 512, std::byte{0});
    }
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid6;
    geometry.layout = ParityLayout::RightSymmetric;
    geometry.memberCount = kSlots;
    geometry.blockSectors = kBlock;
    Candidate truth;
    truth.level = 6;
    truth.layout = ParityLayout::RightSymmetric;
    truth.blockSectors = kBlock;
    truth.dataStart = kPrefix;
    truth.order = {-1, 2, 0, 4, 1, 3};
    std::vector<std::vector<std::byte>> members = MembersAsGiven(volume, geometry, truth.order);
    for (int slot = 1; slot < kSlots; ++slot) {
        PutNumberedFiller(members[static_cast<std::size_t>(truth.order[slot])], slot, kPrefix);
    }
    SampleSet samples;
    samples.SetMembers(members);
    const ParityTest parity = RunParityTest(samples, kSlots - 1);
    ASSERT_FALSE(parity.Complete());
    ASSERT_GE(parity.membersLeftOut, 3);
    EXPECT_FALSE(parity.QRotates());
    AnchorScan scan;
    const ArrayMapping mapping = truth.Mapping();
    for (std::uint64_t row = 0; row < kDataRows; row += 4) {
        const RowPlan plan = mapping.Plan(row);
        for (int d = 0; d < plan.dataCount; ++d) {
            const int member = truth.order[static_cast<std::size_t>(plan.DataMember(d))];
            if (member < 0) {
                continue;
            }
            Anchor a;
            a.kind = Anchor::Kind::ExtInode;
            a.member = member;
            a.memberSector = kPrefix + row * kBlock;
            a.volumeSector[0] = (row * kData + static_cast<std::uint64_t>(d)) * kBlock;
            scan.anchors.push_back(a);
        }
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, kSlots - 1, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 6) << "level " << best.level;
    EXPECT_EQ(best.dataStart, kPrefix);
    EXPECT_EQ(best.order, truth.order);
}

// A RAID 5 of five whose volume starts with a boot sector and its backup 12 sectors on, each
// found where it is and, the rest of the first row being empty at those offsets, as a copy in
// the row's parity: the parity member shows a boot sector at both offsets. Read by the
// structures alone, the parity member is as good a place for the first block as the one that
// holds it; the member the copies leave in the parity slot goes there, and the rest follow.
TEST(GeometrySearch, ABootSectorsCopyInParityLeavesItsMemberInTheParitySlot) {
    constexpr int kMembers = 5;
    constexpr int kData = kMembers - 1;
    constexpr std::uint64_t kRowsHere = 256;
    std::vector<std::byte> volume = PatternBytes(kRowsHere * kData * kBlock * 512, 120);
    EmptyEveryThirdBlockEnd(volume, kRowsHere * kData);
    std::fill_n(volume.begin(), kData * kBlock * 512, std::byte{0});
    const std::vector<std::byte> boot = PatternBytes(512, 121);
    std::copy(boot.begin(), boot.end(), volume.begin());
    std::copy(boot.begin(), boot.end(), volume.begin() + 12 * 512);
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::RightSymmetric;
    geometry.memberCount = kMembers;
    geometry.blockSectors = kBlock;
    Candidate truth;
    truth.level = 5;
    truth.layout = ParityLayout::RightSymmetric;
    truth.blockSectors = kBlock;
    truth.order = {0, 3, 2, 1, 4};
    SampleSet samples;
    samples.SetMembers(MembersAsGiven(volume, geometry, truth.order));
    const ParityTest parity = RunParityTest(samples, kMembers);
    ASSERT_TRUE(parity.Complete());
    AnchorScan scan;
    // Row 0 keeps its parity on slot 0 (member 0), the boot sector in slot 1 at offset 0 and
    // its backup in slot 2 at offset 4; either may be the main one or the backup.
    for (const auto& [member, sector] :
         {std::pair{3, 0}, std::pair{0, 0}, std::pair{2, 4}, std::pair{0, 4}}) {
        Anchor a;
        a.kind = Anchor::Kind::ExfatBoot;
        a.member = member;
        a.memberSector = static_cast<std::uint64_t>(sector);
        a.volumeSector[0] = 0;
        a.volumeSector[1] = 12;
        a.places = 2;
        scan.anchors.push_back(a);
    }

    const std::vector<Candidate> candidates = SearchGeometry(samples, kMembers, scan, parity, {});
    ASSERT_FALSE(candidates.empty());
    const Candidate& best = candidates[0];
    EXPECT_EQ(best.level, 5);
    EXPECT_EQ(best.layout, ParityLayout::RightSymmetric);
    EXPECT_EQ(best.blockSectors, kBlock);
    EXPECT_EQ(best.order, truth.order);
}

} // namespace
