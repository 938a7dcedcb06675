// Members that carry md superblocks (written by the tests' own fixture writer from the public
// field layout) over real filesystems striped by the tests' own striper: on the member itself
// or inside a partition of an MBR-partitioned disk, some absent, one foreign disk among them,
// and superblocks the data contradicts. The superblocks' geometry leads; "found" only where
// the filesystem read through it agrees.

#include "ArrayStriper.h"
#include "Detect.h"
#include "DetectReport.h"
#include "DetectVolume.h"
#include "MdSuperblockWriter.h"
#include "TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::detect;
using namespace orvane::test;

namespace {

struct MdCase {
    const char* name;
    const char* filesystem;
    ArrayLevel level;
    ParityLayout layout;
    std::uint32_t mdLayout; // md's number of the layout
    int members;
    std::uint32_t blockSectors;
    int minor;                      // 1.x superblock place: 0 end, 1 start, 2 at 4 KiB
    std::uint64_t dataOffset;       // md's data offset within its area
    std::uint64_t partitionStart;   // 0: md on the whole member; else an MBR partition's start
    std::vector<int> absent;        // slots left out
    std::uint32_t superblockBlocks; // chunk the superblocks claim (stale: differs from the data)
    bool foreign;                   // a disk of random bytes given among the members
    int roleShift = 0;              // stale: the superblocks name slot + roleShift
};

std::ostream& operator<<(std::ostream& out, const MdCase& c) {
    return out << c.name;
}

std::int32_t MdLevel(ArrayLevel level) {
    return level == ArrayLevel::Raid0 ? 0 : level == ArrayLevel::Raid6 ? 6 : 5;
}

// An MBR with one partition of type 0xfd (Linux RAID) at `start` of `count` sectors.
std::vector<std::byte> MbrSector(std::uint64_t start, std::uint64_t count) {
    std::vector<std::byte> mbr(512);
    const auto le32 = [&](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i) {
            mbr[at + i] = std::byte((value >> (8 * i)) & 0xff);
        }
    };
    mbr[446 + 4] = std::byte{0xfd};
    le32(446 + 8, start);
    le32(446 + 12, count);
    mbr[510] = std::byte{0x55};
    mbr[511] = std::byte{0xaa};
    return mbr;
}

class DetectMd : public ::testing::TestWithParam<MdCase> {};

TEST_P(DetectMd, SuperblocksLeadAndEarnFoundOnlyWhereTheDataAgrees) {
    const MdCase& c = GetParam();
    TempFolder folder;
    const std::vector<std::byte> volume = MakeVolume(folder, c.filesystem);
    if (volume.empty()) {
        GTEST_SKIP() << "filesystem tools for " << c.filesystem << " are not installed";
    }
    StripeGeometry geometry;
    geometry.level = c.level;
    geometry.layout = c.layout;
    geometry.memberCount = c.members;
    geometry.blockSectors = c.blockSectors;
    geometry.dataStartSector = c.dataOffset;
    const auto members = StripeImage(volume, geometry, /*trailingSectors=*/256);

    std::mt19937_64 random(c.blockSectors * 7 + c.members);
    std::vector<std::string> names(c.members);
    std::vector<std::string> given;
    for (int slot = 0; slot < c.members; ++slot) {
        // The md area (a partition, or the whole member), then its superblock.
        const std::string area = folder.File("area" + std::to_string(slot));
        WriteWholeFile(area, members[slot]);
        MdFixture f;
        f.minor = c.minor;
        f.uuid = {0x5a, 0x17, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                  0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e};
        f.level = MdLevel(c.level);
        f.layout = c.mdLayout;
        f.chunkSectors = c.superblockBlocks;
        f.raidDisks = static_cast<std::uint32_t>(c.members);
        f.dataOffset = c.dataOffset;
        const std::uint64_t areaSectors = members[slot].size() / 512;
        f.usedSectors = (areaSectors - c.dataOffset - 256) / c.blockSectors * c.blockSectors;
        f.dataSize = areaSectors - c.dataOffset - 16;
        f.roles.assign(c.members, 0xffff);
        f.devNumber = static_cast<std::uint32_t>(slot);
        f.roles[slot] = static_cast<std::uint16_t>((slot + c.roleShift) % c.members);
        WriteMdSuperblock(area, f);
        std::vector<std::byte> bytes = ReadWholeFile(area);
        if (c.partitionStart != 0) {
            std::vector<std::byte> disk(c.partitionStart * 512);
            const std::vector<std::byte> mbr = MbrSector(c.partitionStart, bytes.size() / 512);
            std::copy(mbr.begin(), mbr.end(), disk.begin());
            disk.insert(disk.end(), bytes.begin(), bytes.end());
            disk.resize(disk.size() + 64 * 512);
            bytes = std::move(disk);
        }
        names[slot] = folder.File("d" + std::to_string(random() % 100000) + "-" +
                                  std::to_string(slot) + ".img");
        if (std::find(c.absent.begin(), c.absent.end(), slot) == c.absent.end()) {
            WriteWholeFile(names[slot], bytes);
            given.push_back(names[slot]);
        }
    }
    if (c.foreign) {
        given.push_back(folder.File("foreign.img"));
        WriteWholeFile(given.back(), PatternBytes(members[0].size(), 99));
    }
    std::shuffle(given.begin(), given.end(), random);

    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    ASSERT_FALSE(report.candidates.empty());
    const Candidate& best = report.candidates[0];
    const std::string text = ReportText(report, given);
    const bool stale = c.superblockBlocks != c.blockSectors || c.roleShift != 0;
    // Superblocks that the data contradicts are never "found".
    EXPECT_EQ(report.found, !stale) << text;
    // The superblocks' geometry leads, each member in the slot they name, the absent ones
    // missing.
    EXPECT_EQ(best.blockSectors, c.superblockBlocks) << text;
    ASSERT_EQ(best.Slots(), c.members) << text;
    for (int s = 0; s < c.members; ++s) {
        const int slot = (s + c.members - c.roleShift) % c.members;
        const bool absent = std::find(c.absent.begin(), c.absent.end(), slot) != c.absent.end();
        EXPECT_EQ(best.order[s] < 0 ? std::string("missing") : given[best.order[s]],
                  absent ? std::string("missing") : names[slot])
            << text;
    }
    // The data start counts from the start of the member as given: a partition's start added.
    EXPECT_EQ(best.DataStartOf(0), c.partitionStart + c.dataOffset) << text;
    const std::string command = LinearizeCommand(best, given);
    EXPECT_NE(command.find("--data-start " + std::to_string(c.partitionStart + c.dataOffset)),
              std::string::npos)
        << command;
    EXPECT_NE(command.find("--member-sectors"), std::string::npos) << command;
    if (c.foreign && report.found) {
        ASSERT_EQ(report.excluded.size(), 1u) << text;
        EXPECT_EQ(report.excluded[0].member, folder.File("foreign.img"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Members, DetectMd,
    ::testing::Values(MdCase{"Raid5LeftSymmetricAt4KiB",
                             "fat32",
                             ArrayLevel::Raid5,
                             ParityLayout::LeftSymmetric,
                             2,
                             4,
                             128,
                             2,
                             2048,
                             0,
                             {},
                             128,
                             false},
                      MdCase{"Raid5RightAsymmetricAtTheEndOneAbsent",
                             "ext4",
                             ArrayLevel::Raid5,
                             ParityLayout::RightAsymmetric,
                             1,
                             5,
                             64,
                             0,
                             0,
                             0,
                             {3},
                             64,
                             false},
                      MdCase{"Raid6InPartitionsTwoAbsent",
                             "fat32",
                             ArrayLevel::Raid6,
                             ParityLayout::LeftSymmetric,
                             2,
                             6,
                             32,
                             2,
                             2048,
                             2048,
                             {0, 4},
                             32,
                             false},
                      MdCase{"Raid0AtTheStartWithAForeignDisk",
                             "ext4",
                             ArrayLevel::Raid0,
                             ParityLayout::LeftSymmetric,
                             0,
                             3,
                             16,
                             1,
                             2048,
                             0,
                             {},
                             16,
                             true},
                      // Superblocks left from an array the disks once formed: the data is striped
                      // with another block size, and what it says through them fails.
                      MdCase{"StaleSuperblocksTheDataContradicts",
                             "ext4",
                             ArrayLevel::Raid5,
                             ParityLayout::LeftSymmetric,
                             2,
                             4,
                             128,
                             2,
                             2048,
                             0,
                             {},
                             64,
                             false}),
    [](const ::testing::TestParamInfo<MdCase>& info) { return std::string(info.param.name); });

} // namespace
