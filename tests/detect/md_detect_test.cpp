// Members that carry md superblocks (written by the tests' own fixture writer from the public
// field layout) over real filesystems striped by the tests' own striper: on the member itself
// or inside a partition of an MBR-partitioned disk, some absent, one foreign disk among them,
// and superblocks the data contradicts. The superblocks' geometry leads; "found" only where
// the filesystem read through it agrees.

#include "ArrayStriper.h"
#include "DetectVolume.h"
#include "MdDisks.h"
#include "MdSuperblockWriter.h"
#include "TempFolder.h"
#include "orvane/detect/Detect.h"
#include "orvane/detect/DetectReport.h"

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <unistd.h>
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
    int major = 1;                  // 0: md 0.90 (at the end of its area)
    // Sectors of the disk after the partition (0: the partition ends where the disk does, so
    // a superblock at its end lies where a whole disk's would).
    std::uint64_t sectorsAfterPartition = 64;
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
        f.major = c.major;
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
            disk.resize(disk.size() + c.sectorsAfterPartition * 512);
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
                             false},
                      // md at the end of a partition that ends where the disk does: its
                      // superblock lies where a whole disk's would, and is the partition's.
                      MdCase{"Raid5ZeroNinetyInPartitionsToTheDisksEnd",
                             "ext4",
                             ArrayLevel::Raid5,
                             ParityLayout::LeftSymmetric,
                             2,
                             3,
                             64,
                             0,
                             0,
                             2048,
                             {},
                             64,
                             false,
                             0,
                             0,
                             0},
                      MdCase{"Raid5OneZeroInPartitionsToTheDisksEnd",
                             "fat32",
                             ArrayLevel::Raid5,
                             ParityLayout::LeftSymmetric,
                             2,
                             3,
                             64,
                             0,
                             0,
                             2048,
                             {},
                             64,
                             false,
                             0,
                             1,
                             0}),
    [](const ::testing::TestParamInfo<MdCase>& info) { return std::string(info.param.name); });

// Three members of 4 MiB of random bytes (nothing on them places itself or checks out) that
// carry md 1.2 superblocks of one RAID 5 at 4 KiB, 128-sector chunks from sector 2048; `change`
// alters each member's superblock before it is written.
std::vector<std::string> NoiseMembersWithMd(const TempFolder& folder,
                                            const std::function<void(int, MdFixture&)>& change) {
    constexpr std::uint64_t kSectors = 8192;
    std::vector<std::string> paths;
    for (int slot = 0; slot < 3; ++slot) {
        paths.push_back(folder.File("noise" + std::to_string(slot) + ".img"));
        WriteWholeFile(paths.back(), PatternBytes(kSectors * 512, 40 + slot));
        MdFixture f;
        f.uuid = {0x3c, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                  0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
        f.level = 5;
        f.layout = 2;
        f.chunkSectors = 128;
        f.raidDisks = 3;
        f.dataOffset = 2048;
        f.usedSectors = (kSectors - 2048 - 256) / 128 * 128;
        f.dataSize = kSectors - 2048;
        f.roles = {0, 1, 2};
        f.devNumber = static_cast<std::uint32_t>(slot);
        change(slot, f);
        WriteMdSuperblock(paths.back(), f);
    }
    return paths;
}

std::string AllNotes(const DetectReport& report) {
    std::string text;
    for (const std::string& note : report.notes) {
        text += note + "\n";
    }
    return text;
}

TEST(DetectMdChecks, SuperblocksAloneAreNeverFound) {
    // Sound superblocks over data that neither bears them out nor contradicts them: they
    // lead, with their raid-linearize command, but the reading is undetermined.
    TempFolder folder;
    const std::vector<std::string> paths = NoiseMembersWithMd(folder, [](int, MdFixture&) {});
    DetectReport report;
    ASSERT_EQ(DetectArray(paths, {}, report), "");
    const std::string text = ReportText(report, paths);
    EXPECT_FALSE(report.found) << text;
    ASSERT_FALSE(report.candidates.empty()) << text;
    EXPECT_EQ(report.candidates[0].blockSectors, 128u) << text;
    EXPECT_EQ(report.candidates[0].Slots(), 3) << text;
    EXPECT_NE(text.find("superblocks alone speak for it"), std::string::npos) << text;
}

TEST(DetectMdChecks, UnsoundSuperblocksAreNamedAndTheDataWeighed) {
    // A member with md's signature whose superblock is not sound (a reused disk): named in
    // a note, and the members are weighed by their data.
    struct Case {
        const char* name;
        std::function<void(const std::string&, MdFixture&)> spoil;
        const char* says;
    };
    const Case cases[] = {
        {"a wrong checksum",
         [](const std::string& path, MdFixture& f) {
             WriteMdSuperblock(path, f);
             const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
             const char byte = 0x7f;
             ASSERT_EQ(::pwrite(fd, &byte, 1, 8 * 512 + 100), 1);
             ::close(fd);
         },
         "wrong checksum"},
        {"a copy that names another place",
         [](const std::string& path, MdFixture& f) {
             // Written for sector 0 (1.1), then moved to 4 KiB, where 1.2 keeps it.
             f.minor = 1;
             WriteMdSuperblock(path, f);
             std::vector<std::byte> block(4096);
             const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_EQ(::pread(fd, block.data(), block.size(), 0), 4096);
             ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 8 * 512), 4096);
             const std::vector<std::byte> zeros(4096);
             ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), 4096);
             ::close(fd);
         },
         "as its own place"},
        {"max_dev beyond the superblock",
         [](const std::string& path, MdFixture& f) {
             f.roles.assign(2000, 0xffff);
             WriteMdSuperblock(path, f);
         },
         "device roles"},
        {"dev_number outside the roles",
         [](const std::string& path, MdFixture& f) {
             f.devNumber = 7;
             WriteMdSuperblock(path, f);
         },
         "device number 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        std::vector<std::string> paths = NoiseMembersWithMd(folder, [](int, MdFixture&) {});
        // Member 2 is made again: noise, then the spoilt superblock.
        WriteWholeFile(paths[1], PatternBytes(8192 * 512, 41));
        MdFixture f;
        f.uuid = {0x3c};
        f.roles = {0, 1, 2};
        f.devNumber = 1;
        f.chunkSectors = 128;
        f.raidDisks = 3;
        f.dataOffset = 2048;
        f.usedSectors = 5888;
        f.dataSize = 6144;
        c.spoil(paths[1], f);
        DetectReport report;
        ASSERT_EQ(DetectArray(paths, {}, report), "");
        const std::string notes = AllNotes(report);
        EXPECT_NE(notes.find(paths[1] + " carries no sound md superblock"), std::string::npos)
            << notes;
        EXPECT_NE(notes.find(c.says), std::string::npos) << notes;
        EXPECT_FALSE(report.found) << ReportText(report, paths);
    }
}

TEST(DetectMdChecks, SuperblocksRaidLinearizeRefusesAreRefusedHereTheSameWay) {
    // Superblocks with a sound checksum and absurd fields: the same check raid-linearize
    // makes refuses them, naming the member and the field; nothing is "found" and no
    // reading takes their geometry.
    constexpr std::uint64_t kTop = ~std::uint64_t{0};
    struct Case {
        const char* name;
        std::function<void(MdFixture&)> change;
        const char* field;
    };
    const Case cases[] = {
        {"a chunk of 2^31 sectors", [](MdFixture& f) { f.chunkSectors = 0x80000000u; },
         "chunk field"},
        {"size 0", [](MdFixture& f) { f.usedSectors = 0; }, "size field is 0"},
        {"RAID 10 layout 0",
         [](MdFixture& f) {
             f.level = 10;
             f.layout = 0;
         },
         "layout field"},
        {"data_offset 2^55 + 4096",
         [](MdFixture& f) { f.dataOffset = (std::uint64_t{1} << 55) + 4096; }, "data_offset field"},
        {"size 2^64 - 1024", [&](MdFixture& f) { f.usedSectors = kTop - 1023; }, "size field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::vector<std::string> paths =
            NoiseMembersWithMd(folder, [&](int, MdFixture& f) { c.change(f); });
        DetectReport report;
        ASSERT_EQ(DetectArray(paths, {}, report), "");
        const std::string notes = AllNotes(report);
        EXPECT_NE(notes.find("The members carry md superblocks, but member "), std::string::npos)
            << notes;
        EXPECT_NE(notes.find(c.field), std::string::npos) << notes;
        EXPECT_FALSE(report.found) << ReportText(report, paths);
        for (const Candidate& candidate : report.candidates) {
            EXPECT_LE(candidate.blockSectors, 4096u);
        }
    }
}

TEST(DetectMdChecks, EveryArrayTheDisksHoldIsNamedWithTheWayToReadIt) {
    // NAS disks: a RAID 1 in md 0.90 on partition 1, a RAID 5 in md 1.2 on partition 2. The
    // larger array leads; the other is named with its members and its --md-array line.
    TempFolder folder;
    const NasDisks nas = NasDiskSet(folder);
    const std::vector<std::string> given = {nas.disks[2], nas.disks[0], nas.disks[1]};
    DetectReport report;
    ASSERT_EQ(DetectArray(given, {}, report), "");
    const std::string notes = AllNotes(report);
    EXPECT_NE(notes.find("The members hold 2 md arrays; the candidates are those of "
                         "da7a0203:04050607:08090a0b:0c0d0e0f"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("Also md array 5e010203:04050607:08090a0b:0c0d0e0f: md 0.90 RAID 1 of 3 "
                         "members; here member 1 (" +
                         nas.disks[2] + ") partition 1 as slot 3"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("raid-linearize --from-md --md-array 5e010203:04050607:08090a0b:0c0d0e0f "
                         "reads it."),
              std::string::npos)
        << notes;
    ASSERT_FALSE(report.candidates.empty());
    EXPECT_EQ(report.candidates[0].DataStartOf(0), 4096u + 64) << ReportText(report, given);
}

} // namespace
