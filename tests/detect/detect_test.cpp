// raid-detect on real filesystems: an ext4 (mkfs.ext4 -d), a FAT32 (mkfs.vfat + mcopy) and an
// exFAT (mkfs.exfat, filled through its FUSE driver) volume with files, striped by the tests'
// own striper in a table of geometries, the members written under shuffled names and given in
// shuffled order; one RAID 5 member left out in some cases (two of a RAID 6), parity moving
// every few rows in one. The geometry that wrote them must be among the first three
// candidates, and "found" only ever names it first.

#include "ArrayStriper.h"
#include "DetectVolume.h"
#include "TempFolder.h"
#include "orvane/detect/Detect.h"
#include "orvane/detect/DetectOptions.h"
#include "orvane/detect/DetectReport.h"
#include "orvane/detect/SampleSet.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::detect;
using namespace orvane::test;

namespace {

struct DetectCase {
    const char* name;
    const char* filesystem;
    int level; // 0, 5 or 6
    ParityLayout layout;
    int members;
    std::uint32_t blockSectors;
    std::uint64_t dataStart;
    int absentSlot;            // -1: all present
    int secondAbsentSlot = -1; // RAID 6
    std::uint32_t parityDelay = 1;
};

std::ostream& operator<<(std::ostream& out, const DetectCase& c) {
    return out << c.name;
}

class DetectGeometry : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectGeometry, FirstCandidateIsTheGeometryThatWroteTheMembers) {
    const DetectCase& c = GetParam();
    TempFolder folder;
    const std::vector<std::byte> volume = MakeVolume(folder, c.filesystem);
    if (volume.empty()) {
        GTEST_SKIP() << "filesystem tools for " << c.filesystem << " are not installed";
    }
    StripeGeometry geometry;
    geometry.level = c.level == 0   ? ArrayLevel::Raid0
                     : c.level == 6 ? ArrayLevel::Raid6
                                    : ArrayLevel::Raid5;
    geometry.parityDelay = c.parityDelay;
    geometry.layout = c.layout;
    geometry.memberCount = c.members;
    geometry.blockSectors = c.blockSectors;
    geometry.dataStartSector = c.dataStart;
    const auto members = StripeImage(volume, geometry, 64);

    // Random names, written in slot order; given to detection in another order.
    std::mt19937_64 random(c.blockSectors * 31 + c.members);
    std::vector<std::string> names;
    std::vector<std::string> given;
    for (int slot = 0; slot < c.members; ++slot) {
        names.push_back(folder.File("m" + std::to_string(random() % 100000) + "-" +
                                    std::to_string(slot) + ".img"));
        if (slot != c.absentSlot && slot != c.secondAbsentSlot) {
            WriteWholeFile(names.back(), members[slot]);
            given.push_back(names.back());
        }
    }
    std::shuffle(given.begin(), given.end(), random);

    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_FALSE(report.candidates.empty());
    // The geometry that wrote the members is among the first three candidates.
    auto isTruth = [&](const Candidate& candidate) {
        if (candidate.level != c.level || candidate.blockSectors != c.blockSectors ||
            candidate.dataStart != c.dataStart || candidate.Slots() != c.members ||
            (c.level != 0 && (LayoutName(candidate) != ParityLayoutName(c.layout) ||
                              candidate.parityDelay != c.parityDelay))) {
            return false;
        }
        for (int slot = 0; slot < c.members; ++slot) {
            const std::string named =
                candidate.order[slot] < 0 ? "missing" : given[candidate.order[slot]];
            const bool absent = slot == c.absentSlot || slot == c.secondAbsentSlot;
            if (named != (absent ? "missing" : names[slot])) {
                return false;
            }
        }
        return true;
    };
    int rank = -1;
    for (int i = 0; i < static_cast<int>(report.candidates.size()) && i < 3 && rank < 0; ++i) {
        rank = isTruth(report.candidates[i]) ? i : -1;
    }
    ASSERT_GE(rank, 0) << ReportText(report, given);
    // A "found" verdict is never given to a wrong first candidate; a right one goes with a
    // confidence not below the next one's.
    EXPECT_TRUE(!report.found || rank == 0);
    if (rank == 0 && report.candidates.size() > 1) {
        EXPECT_GE(report.candidates[0].confidence, report.candidates[1].confidence)
            << ReportText(report, given);
    }
    const Candidate& best = report.candidates[rank];
    EXPECT_GT(report.bytesRead, 0u);
    EXPECT_LE(report.bytesReadPerMember, kReadBudgetBytes);
    // The command writes exactly this geometry, the output left to the user.
    const std::string command = LinearizeCommand(best, given);
    EXPECT_NE(command.find("-o OUTPUT"), std::string::npos);
    EXPECT_NE(command.find("--block-sectors " + std::to_string(c.blockSectors)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, DetectGeometry,
    ::testing::Values(
        DetectCase{"Ext4Raid0", "ext4", 0, ParityLayout::LeftSymmetric, 3, 16, 0, -1},
        DetectCase{"Fat32Raid0", "fat32", 0, ParityLayout::LeftSymmetric, 4, 8, 2048, -1},
        DetectCase{"Fat32Raid5RightAsymmetricOneAbsent", "fat32", 5, ParityLayout::RightAsymmetric,
                   4, 256, 0, 0},
        // Parity blocks of rows full of like structures hold XOR echoes of them
        // (their magic and even their CRCs, at a made-up position): left out of
        // the count where a candidate puts them in parity.
        DetectCase{"Fat32Raid5LeftSymmetric", "fat32", 5, ParityLayout::LeftSymmetric, 3, 32, 0,
                   -1},
        DetectCase{"Fat32Raid6LeftSymmetric", "fat32", 6, ParityLayout::LeftSymmetric, 5, 64, 2048,
                   -1},
        DetectCase{"Fat32Raid6RightAsymmetricTwoAbsent", "fat32", 6, ParityLayout::RightAsymmetric,
                   6, 32, 63, 1, 4},
        DetectCase{"Fat32Raid5DelayedParity", "fat32", 5, ParityLayout::LeftAsymmetric, 4, 16, 0,
                   -1, -1, 4},
        // Blocks of 1 MiB: every inode lies in the first rows, which a RAID 0 of the members
        // present reads alike and which reach few slots. Directory blocks, placed by the
        // inodes that name them, and the parity blocks' echoes, which a RAID 0 leaves
        // unexplained, tell them apart.
        DetectCase{"Ext4Raid5LargeBlocksOneAbsent", "ext4", 5, ParityLayout::LeftAsymmetric, 8,
                   2048, 63, 3},
        DetectCase{"Fat32Raid5LargeBlocksOneAbsent", "fat32", 5, ParityLayout::RightAsymmetric, 7,
                   2048, 63, 1},
        // exFAT keeps contiguous files out of its FAT: the boot sector (and a
        // parity block's echo of it) is all that locates itself. The directories'
        // links place the members, the absent one's blocks read from the XOR of
        // the rest.
        DetectCase{"ExfatRaid5OneAbsent", "exfat", 5, ParityLayout::LeftSymmetric, 5, 128, 2048, 2},
        DetectCase{"ExfatRaid5EightMembersOneAbsent", "exfat", 5, ParityLayout::RightSymmetric, 8,
                   8, 0, 5},
        DetectCase{"Ext4SmallRaid5RightSymmetricOneAbsent", "ext4", 5, ParityLayout::RightSymmetric,
                   5, 64, 63, 2},
        DetectCase{"ExfatRaid0", "exfat", 0, ParityLayout::LeftSymmetric, 5, 32, 63, -1},
        // The boot sector places the first member of a RAID 0 (no parity echoes it), the
        // directories' links the rest.
        DetectCase{"ExfatRaid0EightMembersSmallBlocks", "exfat", 0, ParityLayout::LeftSymmetric, 8,
                   16, 0, -1},
        // Nothing but the boot sector places itself, and the parity stays on a member for 8
        // rows: where empty sectors leave room for parity orders the members and the delay.
        DetectCase{"ExfatRaid5DelayedParity", "exfat", 5, ParityLayout::RightSymmetric, 4, 64, 2048,
                   -1, -1, 8},
        // A 48 MiB ext4 volume of 1 KiB blocks holds so few self-locating structures (35
        // inodes, a few directories) that they place two or three slots, one of them wrongly:
        // the order whose parity is never empty beside data is the one.
        DetectCase{"Ext4SmallRaid5LeftAsymmetric", "ext4", 5, ParityLayout::LeftAsymmetric, 4, 128,
                   2048, -1},
        // Blocks of 512 KiB and parity moving every 2 rows: the structures lie in rows that
        // a parity moving every row reads alike. Rows where the parity would be empty
        // beside data tell the delay.
        DetectCase{"Ext4Raid5DelayedParityLargeBlocks", "ext4", 5, ParityLayout::RightAsymmetric, 4,
                   1024, 0, -1, -1, 2},
        // Two members absent: every block of theirs is rebuilt from P and Q of its whole row,
        // so the directories' links cannot place the members one at a time.
        DetectCase{"ExfatRaid6TwoAbsent", "exfat", 6, ParityLayout::RightAsymmetric, 6, 16, 0, 0,
                   1},
        // The volume's first block, with the boot sector and its backup, lies on an absent
        // member: no member holds a header. The first row is rebuilt through every placing of
        // the members present, from P alone with one absent, from P and Q with two.
        DetectCase{"Fat32Raid6FirstBlockOnTheAbsentMember", "fat32", 6,
                   ParityLayout::RightAsymmetric, 5, 64, 2048, 2},
        DetectCase{"Fat32Raid6FirstBlockOnOneOfTwoAbsent", "fat32", 6, ParityLayout::LeftSymmetric,
                   6, 32, 0, 1, 3},
        // ... behind filler up to a data start no table gives: it starts where the filler ends.
        DetectCase{"Fat32Raid6FirstBlockAbsentBehindFiller", "fat32", 6,
                   ParityLayout::LeftAsymmetric, 6, 64, 4099, 1, 3}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

// Members that hold the same data are copies: all of them a RAID 1, pairs a RAID 10 with near
// copies (each member followed by its copy in the order). A disk that is no member of a
// complete parity array is left out, with the reason.
class DetectMembers : public ::testing::Test {
protected:
    void SetUp() override {
        volume_ = MakeVolume(folder_, "fat32");
        if (volume_.empty()) {
            GTEST_SKIP() << "filesystem tools for fat32 are not installed";
        }
    }
    std::string Write(const std::string& name, const std::vector<std::byte>& bytes) {
        const std::string path = folder_.File(name);
        WriteWholeFile(path, bytes);
        return path;
    }
    TempFolder folder_;
    std::vector<std::byte> volume_;
};

TEST_F(DetectMembers, EqualMembersAreARaid1) {
    std::vector<std::byte> copy(2048 * 512 + volume_.size());
    std::copy(volume_.begin(), volume_.end(), copy.begin() + 2048 * 512);
    const std::vector<std::string> given = {Write("b.img", copy), Write("a.img", copy)};
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_FALSE(report.candidates.empty());
    EXPECT_TRUE(report.found) << ReportText(report, given);
    EXPECT_EQ(report.candidates[0].level, 1);
    EXPECT_EQ(report.candidates[0].dataStart, 2048u);
    EXPECT_EQ(LinearizeCommand(report.candidates[0], given).find("--layout"), std::string::npos);
}

TEST_F(DetectMembers, PairsOfEqualMembersAreARaid10WithNearCopies) {
    StripeGeometry geometry;
    geometry.raidLevel = 0;
    geometry.memberCount = 2;
    geometry.blockSectors = 64;
    geometry.dataStartSector = 0;
    const auto halves = StripeImage(volume_, geometry, 64);
    // Slots 0 and 1 hold the first block of each row, 2 and 3 the second; given shuffled.
    const std::vector<std::string> given = {Write("s2", halves[1]), Write("s0", halves[0]),
                                            Write("s3", halves[1]), Write("s1", halves[0])};
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_FALSE(report.candidates.empty());
    const Candidate& best = report.candidates[0];
    EXPECT_EQ(best.level, 10) << ReportText(report, given);
    EXPECT_EQ(best.blockSectors, 64u);
    ASSERT_EQ(best.Slots(), 4);
    // Either copy may come first within a pair; the pairs keep their order.
    EXPECT_EQ(std::set<int>({best.order[0], best.order[1]}), std::set<int>({1, 3}));
    EXPECT_EQ(std::set<int>({best.order[2], best.order[3]}), std::set<int>({0, 2}));
    EXPECT_NE(LinearizeCommand(best, given).find("--level 10 --layout n2"), std::string::npos);
}

// Random bytes, or a disk holding a FAT32 volume of its own, mostly empty: empty, it leaves
// the array's XOR vanishing in whole windows, so that the set as a whole looks like a parity
// array, and its structures are of the array's kind.
TEST_F(DetectMembers, AForeignDiskAmongACompleteRaid5IsLeftOut) {
    TempFolder other;
    const std::vector<std::byte> fat32 = MakeVolume(other, "fat32");
    ASSERT_FALSE(fat32.empty());
    StripeGeometry geometry;
    geometry.raidLevel = 1;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 128;
    geometry.dataStartSector = 0;
    const auto members = StripeImage(volume_, geometry, 64);
    for (const bool filesystem : {false, true}) {
        SCOPED_TRACE(filesystem ? "a FAT32 disk" : "a random disk");
        const std::string name = filesystem ? "fat32-" : "random-";
        const std::vector<std::string> given = {
            Write(name + "m2", members[2]), Write(name + "m0", members[0]),
            Write(name + "foreign", filesystem ? fat32 : PatternBytes(members[0].size(), 77)),
            Write(name + "m3", members[3]), Write(name + "m1", members[1])};
        DetectReport report;
        ASSERT_EQ(DetectArray(given, {}, report), "");
        ASSERT_EQ(report.excluded.size(), 1u) << ReportText(report, given);
        EXPECT_EQ(report.excluded[0].member, given[2]);
        ASSERT_FALSE(report.candidates.empty());
        EXPECT_EQ(report.candidates[0].order, (std::vector<int>{1, 4, 0, 3}))
            << ReportText(report, given);
    }
}

// A foreign disk that is empty but for a little data leaves the members' XOR vanishing
// wherever it is empty, so that the set as a whole looks like a parity array with a few
// stray windows: it is still the one whose leaving out makes every window vanish.
TEST(DetectForeignDisk, AMostlyEmptyForeignDiskAmongACompleteRaid5IsLeftOut) {
    TempFolder folder;
    StripeGeometry geometry;
    geometry.raidLevel = 1;
    geometry.layout = ParityLayout::RightAsymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 64;
    auto disks = StripeImage(PatternBytes(24 << 20, 90), geometry);
    std::vector<std::byte> foreign(disks[0].size());
    const std::vector<std::byte> data = PatternBytes(1 << 20, 91);
    for (const std::size_t mib : {2, 5}) {
        std::copy(data.begin(), data.end(),
                  foreign.begin() + static_cast<std::ptrdiff_t>(mib << 20));
    }
    disks.push_back(foreign);
    std::vector<std::string> given;
    for (const int disk : {3, 4, 1, 0, 2}) { // the foreign disk second
        given.push_back(folder.File("d" + std::to_string(disk)));
        WriteWholeFile(given.back(), disks[static_cast<std::size_t>(disk)]);
    }
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_EQ(report.excluded.size(), 1u) << ReportText(report, given);
    EXPECT_EQ(report.excluded[0].member, given[1]);
}

// Among a RAID 0 or a RAID 5 with a member absent (or a RAID 6 with two) the XOR tells no
// foreign disk: it is the one the filesystem's structures leave out, or the one never empty,
// whether it holds random bytes or another filesystem.
// Another filesystem of the array's own kind, whole on the disk, has its structures at one
// distance from where they belong, over far more than a block: they speak for no reading.
TEST_F(DetectMembers, AForeignDiskAmongARaid0OrADegradedRaid5IsLeftOut) {
    TempFolder other;
    const std::vector<std::byte> ext4 = MakeVolume(other, "ext4");
    ASSERT_FALSE(ext4.empty());
    TempFolder another;
    const std::vector<std::byte> otherExt4 = MakeVolume(another, "ext4");
    ASSERT_FALSE(otherExt4.empty());
    struct Case {
        int level;
        int members;
        int absentSlot;
        const char* array;         // the array's filesystem: "fat32" or "ext4"
        const char* foreign;       // what the foreign disk holds: "random" or "ext4"
        int secondAbsentSlot = -1; // RAID 6
    };
    for (const Case& c : {Case{0, 3, -1, "fat32", "random"}, Case{0, 3, -1, "fat32", "ext4"},
                          Case{5, 4, 2, "fat32", "ext4"}, Case{0, 3, -1, "ext4", "ext4"},
                          Case{5, 4, 2, "ext4", "ext4"}, Case{6, 5, 1, "fat32", "random", 3}}) {
        const std::string array = c.array;
        const std::string foreign = c.foreign;
        SCOPED_TRACE("RAID " + std::to_string(c.level) + " of " + std::to_string(c.members) +
                     " holding " + array + ", a " + foreign + " disk among them");
        StripeGeometry geometry;
        geometry.raidLevel = c.level == 0 ? 0 : 1;
        if (c.level == 6) {
            geometry.level = ArrayLevel::Raid6;
        }
        geometry.layout = ParityLayout::RightSymmetric;
        geometry.memberCount = c.members;
        geometry.blockSectors = 32;
        geometry.dataStartSector = 2048;
        const auto members = StripeImage(array == "ext4" ? ext4 : volume_, geometry, 64);
        const std::string name = "L" + std::to_string(c.level) + "-" + array + "-" + foreign + "-";
        // The foreign disk first, the members after it from the last slot down.
        std::vector<std::string> given = {
            Write(name + "foreign", foreign == "ext4" ? (array == "ext4" ? otherExt4 : ext4)
                                                      : PatternBytes(members[0].size(), 78))};
        std::vector<int> expected(static_cast<std::size_t>(c.members), -1);
        for (int slot = c.members - 1; slot >= 0; --slot) {
            if (slot != c.absentSlot && slot != c.secondAbsentSlot) {
                expected[static_cast<std::size_t>(slot)] = static_cast<int>(given.size());
                given.push_back(Write(name + "m" + std::to_string(slot), members[slot]));
            }
        }
        DetectReport report;
        ASSERT_EQ(DetectArray(given, {}, report), "");
        ASSERT_EQ(report.excluded.size(), 1u) << ReportText(report, given);
        EXPECT_EQ(report.excluded[0].member, given[0]);
        ASSERT_FALSE(report.candidates.empty());
        EXPECT_EQ(report.candidates[0].level, c.level);
        EXPECT_EQ(report.candidates[0].order, expected) << ReportText(report, given);
    }
}

// The area before the data start may hold anything: here the filler of four members XORs to
// zero without the fifth, over far more sectors than the data. That fifth member is no foreign
// disk: the rows of data say otherwise.
TEST_F(DetectMembers, FillerBeforeTheDataStartMakesNoMemberForeign) {
    StripeGeometry geometry;
    geometry.raidLevel = 1;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 6;
    geometry.blockSectors = 64;
    geometry.dataStartSector = 65536; // 32 MiB of filler
    auto members = StripeImage(volume_, geometry, 64);
    const std::size_t filler = geometry.dataStartSector * 512;
    const std::vector<std::byte> x = PatternBytes(filler, 5);
    const std::vector<std::byte> y = PatternBytes(filler, 6);
    const std::vector<std::byte> z = PatternBytes(filler, 7);
    const std::vector<const std::vector<std::byte>*> fillers = {&x, &x, &y, nullptr, &y, &z};
    std::vector<std::string> given;
    for (int slot : {4, 0, 5, 2, 1}) { // slot 3 absent
        std::copy(fillers[slot]->begin(), fillers[slot]->end(), members[slot].begin());
        given.push_back(Write("m" + std::to_string(slot), members[slot]));
    }
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    EXPECT_TRUE(report.excluded.empty()) << ReportText(report, given);
    ASSERT_FALSE(report.candidates.empty());
    EXPECT_EQ(report.candidates[0].order, (std::vector<int>{1, 4, 3, -1, 0, 2}))
        << ReportText(report, given);
}

// A complete RAID 6 vanishes under XOR once each row's Q is left out: counted per MiB window,
// like single parity, so that filler before the data start, outweighing the data, hides
// neither Q nor the level.
TEST_F(DetectMembers, FillerBeforeTheDataStartHidesNoRaid6) {
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid6;
    geometry.layout = ParityLayout::RightSymmetric;
    geometry.memberCount = 5;
    geometry.blockSectors = 128;
    geometry.dataStartSector = 65536; // 32 MiB of filler, twice the data each member holds
    auto members = StripeImage(volume_, geometry, 64);
    std::vector<std::string> given;
    for (int slot : {3, 0, 4, 2, 1}) {
        const std::vector<std::byte> filler =
            PatternBytes(geometry.dataStartSector * 512, 11 + slot);
        std::copy(filler.begin(), filler.end(), members[slot].begin());
        given.push_back(Write("m" + std::to_string(slot), members[slot]));
    }
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_FALSE(report.candidates.empty());
    const Candidate& best = report.candidates[0];
    EXPECT_EQ(best.level, 6) << ReportText(report, given);
    EXPECT_EQ(best.layout, ParityLayout::RightSymmetric);
    EXPECT_EQ(best.blockSectors, 128u);
    EXPECT_EQ(best.dataStart, 65536u);
    EXPECT_EQ(best.order, (std::vector<int>{1, 4, 3, 0, 2})) << ReportText(report, given);
}

// A complete RAID 5 of three whose volume starts with blocks the rest of their row leaves
// empty: parity there is a copy of the data block, boot sectors and all, so the structures
// there place either member. Whatever order the members are given in, the reading that
// keeps parity off the empty sectors and reads the filesystem through leads.
TEST(DetectParityCopies, ARaid5OfThreeIsFoundInEveryOrderTheMembersAreGivenIn) {
    TempFolder folder;
    const std::vector<std::byte> volume = MakeVolume(folder, "exfat");
    if (volume.empty()) {
        GTEST_SKIP() << "filesystem tools for exfat are not installed";
    }
    StripeGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 3;
    geometry.blockSectors = 32;
    geometry.dataStartSector = 63;
    const auto members = StripeImage(volume, geometry, 64);
    std::vector<std::string> names;
    for (int slot = 0; slot < 3; ++slot) {
        names.push_back(folder.File("slot" + std::to_string(slot)));
        WriteWholeFile(names.back(), members[static_cast<std::size_t>(slot)]);
    }
    std::vector<int> slots = {0, 1, 2};
    do {
        std::vector<std::string> given;
        for (const int slot : slots) {
            given.push_back(names[static_cast<std::size_t>(slot)]);
        }
        DetectReport report;
        ASSERT_EQ(DetectArray(given, {}, report), "");
        ASSERT_FALSE(report.candidates.empty());
        const Candidate& best = report.candidates[0];
        std::vector<int> order;
        for (const int m : best.order) {
            order.push_back(m < 0 ? -1 : slots[static_cast<std::size_t>(m)]);
        }
        EXPECT_TRUE(best.level == 5 && best.layout == ParityLayout::LeftSymmetric &&
                    best.blockSectors == 32 && best.dataStart == 63 && best.parityDelay == 1 &&
                    order == (std::vector<int>{0, 1, 2}))
            << "given in slot order " << slots[0] << slots[1] << slots[2] << "\n"
            << ReportText(report, given);
    } while (std::next_permutation(slots.begin(), slots.end()));
}

// A NAS disk holds the array in a partition far into the disk: its start is sampled as well
// as the disk's own, within the same budget, in spans that never overlap.
TEST(DetectSampling, PartitionStartsAreSampledWithinTheBudget) {
    const std::uint64_t disk = 40'000'000; // about 19 GiB
    const std::uint64_t partition = 9'437'184;
    const auto spans = SampleSet::PlanSpans(disk, kReadBudgetBytes, {2048, partition});
    std::uint64_t total = 0;
    bool partitionHead = false;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        total += spans[i].sectorCount;
        if (i > 0) {
            EXPECT_GE(spans[i].firstSector, spans[i - 1].firstSector + spans[i - 1].sectorCount);
        }
        partitionHead = partitionHead ||
                        (spans[i].firstSector == partition && spans[i].sectorCount >= 40 * 2048);
    }
    EXPECT_TRUE(partitionHead);
    EXPECT_EQ(spans.front().firstSector, 0u);
    EXPECT_LE(total * 512, kReadBudgetBytes);
    EXPECT_EQ(spans.back().firstSector + spans.back().sectorCount, disk);
}

TEST(DetectRandomMembers, RandomMembersAreUndetermined) {
    TempFolder folder;
    std::vector<std::string> paths;
    for (int m = 0; m < 3; ++m) {
        paths.push_back(folder.File("r" + std::to_string(m)));
        WriteWholeFile(paths.back(), PatternBytes(8 << 20, 1000 + m));
    }
    DetectReport report;
    ASSERT_EQ(DetectArray(paths, {}, report), "");
    EXPECT_FALSE(report.found);
    testing::internal::CaptureStdout();
    const int status = DetectMain(paths);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 4);
    EXPECT_NE(out.find("Undetermined"), std::string::npos);
}

// A volume nothing on it locates (no filesystem known here): the candidates are guesses, said
// to be, with a confidence to match, and the verdict stays undetermined (exit 4).
TEST(DetectRandomMembers, NothingThatLocatesItselfGivesGuessesMarkedAsSuch) {
    TempFolder folder;
    std::vector<std::byte> volume(24 << 20);
    std::mt19937_64 random(11);
    const std::string words[] = {"stripe ", "parity ", "member\n", "volume ", "block "};
    for (std::size_t at = 0; at < volume.size();) {
        for (char c : words[random() % 5]) {
            if (at < volume.size()) {
                volume[at++] = std::byte(c);
            }
        }
    }
    StripeGeometry geometry;
    geometry.raidLevel = 0;
    geometry.memberCount = 3;
    geometry.blockSectors = 64;
    const auto members = StripeImage(volume, geometry, 64);
    std::vector<std::string> paths;
    for (int m : {2, 0, 1}) {
        paths.push_back(folder.File("t" + std::to_string(m)));
        WriteWholeFile(paths.back(), members[m]);
    }
    DetectReport report;
    ASSERT_EQ(DetectArray(paths, {}, report), "");
    EXPECT_FALSE(report.found);
    ASSERT_FALSE(report.candidates.empty());
    for (const Candidate& c : report.candidates) {
        EXPECT_LE(c.confidence, 0.05);
        const bool saysGuess =
            std::any_of(c.evidence.begin(), c.evidence.end(), [](const std::string& line) {
                return line.find("a guess") != std::string::npos;
            });
        EXPECT_TRUE(saysGuess) << ReportText(report, paths);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(DetectMain(paths), 4);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("raid-linearize"), std::string::npos);
}

TEST(DetectCommandLine, UsageAndUnreadableMembers) {
    EXPECT_EQ(ParseDetectLine({"a"}).action, ParsedDetectLine::Action::Error);
    EXPECT_EQ(ParseDetectLine({"--level", "7", "a", "b"}).action, ParsedDetectLine::Action::Error);
    EXPECT_EQ(ParseDetectLine({"--bogus", "a", "b"}).action, ParsedDetectLine::Action::Error);
    const auto parsed =
        ParseDetectLine({"--json", "--level=5", "--members-expected", "4", "a", "--", "-b"});
    ASSERT_EQ(parsed.action, ParsedDetectLine::Action::Run);
    EXPECT_TRUE(parsed.options.json);
    EXPECT_EQ(parsed.options.level, 5);
    EXPECT_EQ(parsed.options.membersExpected, 4);
    EXPECT_EQ(parsed.options.members, (std::vector<std::string>{"a", "-b"}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(DetectMain({"/nonexistent/a", "/nonexistent/b"}), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/nonexistent/a"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(DetectMain({"only-one"}), 1);
    testing::internal::GetCapturedStderr();
}

// One file given twice would be read as two members: refused as raid-linearize refuses it, with
// no command line printed that raid-linearize would then refuse.
TEST(DetectCommandLine, OneFileGivenTwiceIsRefused) {
    TempFolder folder;
    for (const char* name : {"a.img", "b.img"})
        std::ofstream(folder.File(name)) << std::string(1 << 20, name[0]);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(DetectMain({folder.File("a.img"), folder.File("b.img"), folder.Path() + "/./a.img"}),
              2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("are the same disk or file"), std::string::npos) << said;
}

TEST(DetectReportOutput, JsonCarriesVerdictOrderAndQuotedCommand) {
    Candidate c;
    c.level = 5;
    c.layout = ParityLayout::LeftAsymmetric;
    c.blockSectors = 128;
    c.dataStart = 2048;
    c.order = {1, -1, 0};
    c.confidence = 0.5;
    c.evidence = {"a \"quoted\" word"};
    DetectReport report;
    report.candidates = {c};
    report.bytesRead = 42;
    const std::vector<std::string> members = {"disk one.img", "b.img"};
    const std::string json = ReportJson(report, members);
    EXPECT_NE(json.find("\"verdict\": \"undetermined\""), std::string::npos);
    EXPECT_NE(json.find("\"order\": [\"b.img\", \"missing\", \"disk one.img\"]"),
              std::string::npos);
    EXPECT_NE(json.find("\"layout\": \"left-asymmetric\""), std::string::npos);
    EXPECT_NE(json.find("a \\\"quoted\\\" word"), std::string::npos);
    EXPECT_NE(json.find("\"bytesRead\": 42"), std::string::npos);
    EXPECT_EQ(LinearizeCommand(c, members),
              "raid-linearize --level 5 --layout left-asymmetric --block-sectors 128 "
              "--data-start 2048 -o OUTPUT b.img missing 'disk one.img'");
}

// Member names are the user's files, which another user may have named: a control sequence in
// one must reach the terminal escaped, and a file named "missing" or "-v" must stay a file when
// the printed command line is pasted into a shell.
TEST(DetectReportOutput, NamesAreEscapedAndStayFileNamesInTheCommand) {
    Candidate c;
    c.level = 0;
    c.blockSectors = 128;
    c.order = {0, 1, 2};
    c.evidence = {"member \x1b]0;x\a said\rforged"};
    DetectReport report;
    report.candidates = {c};
    report.excluded = {{"evil\x1b[2J.img", "a foreign disk"}};
    const std::vector<std::string> members = {"missing", "-v", "a\x1b[31m.img"};
    EXPECT_EQ(LinearizeCommand(c, members),
              "raid-linearize --level 0 --block-sectors 128 --data-start 0 -o OUTPUT ./missing "
              "./-v $'a\\e[31m.img'");
    const std::string text = ReportText(report, members);
    for (char byte : text) {
        EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << text;
    }
    EXPECT_NE(text.find("Order: ./missing ./-v $'a\\e[31m.img'"), std::string::npos) << text;
    EXPECT_NE(text.find("Left out: $'evil\\e[2J.img'"), std::string::npos) << text;
}

} // namespace
