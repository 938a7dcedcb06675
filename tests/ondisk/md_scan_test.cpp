// The md superblock search of one member: whole, and in each partition of its table. Which
// device a superblock at the end was written for is told by its fields (0.90) or its own
// place (1.0); a reading the table contradicts is said; a failed read is a failure.

#include "MdDisks.h"
#include "orvane/ondisk/MdSuperblock.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace orvane {
namespace {

using test::DiskTable;

// A member held in memory; reads of `failing` fail.
ondisk::SectorSource Source(const std::vector<std::byte>& bytes, std::uint64_t failing = ~0ull) {
    return [&bytes, failing](std::uint64_t first, std::uint32_t count, std::byte* out) {
        if ((first + count) * 512 > bytes.size() || (failing >= first && failing - first < count)) {
            return false;
        }
        std::memcpy(out, bytes.data() + first * 512, std::size_t{count} * 512);
        return true;
    };
}

TEST(MdScan, ASuperblockAtTheEndBelongsToTheDeviceItWasWrittenFor) {
    constexpr std::uint64_t kDisk = 4908;
    constexpr std::uint64_t kStart = 2048;
    constexpr std::uint64_t kPart = kDisk - kStart;
    const std::array<std::uint8_t, 16> uuid = {0x77};
    struct Case {
        const char* name;
        int major;
        bool forPartition;  // written for the partition (else for the whole disk)
        std::uint64_t used; // its size field
        int partition;      // the reading expected
        bool noted;         // the table contradicts it, and a note says so
    };
    const Case cases[] = {
        {"0.90 fitting the partition", 0, true, 2560, 1, false},
        {"0.90 fitting only the disk", 0, true, 2760, 0, true},
        {"1.0 for the partition", 1, true, 2560, 1, false},
        {"1.0 for the disk, a partition over it", 1, false, 2560, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::uint64_t area = c.forPartition ? kPart : kDisk;
        const test::MdFixture f = test::MdMemberFixture(c.major, c.major == 0 ? 90 : 0, uuid, 5, 64,
                                                        3, 1, c.used, 0, (area - 16) & ~7ull);
        std::vector<std::byte> disk;
        if (c.forPartition) {
            disk = test::PartitionedDisk(
                DiskTable::Mbr, kDisk,
                {{kStart, test::MdArea(folder, std::vector<std::byte>(kPart * 512), kPart, f)}});
        } else {
            disk = test::MdArea(folder, std::vector<std::byte>(kDisk * 512), kDisk, f);
            const std::vector<std::byte> table = test::PartitionedDisk(
                DiskTable::Mbr, kDisk, {{kStart, std::vector<std::byte>(kPart * 512)}});
            std::memcpy(disk.data(), table.data(), 512);
        }
        const ondisk::MdMemberScan scan = ondisk::ScanMdMember(Source(disk), kDisk);
        EXPECT_FALSE(scan.readFailed);
        ASSERT_EQ(scan.found.size(), 1u);
        EXPECT_EQ(scan.found[0].partition, c.partition);
        EXPECT_EQ(scan.found[0].areaStart, c.partition == 0 ? 0 : kStart);
        EXPECT_EQ(scan.notes.size(), c.noted ? 1u : 0u);
        // Without the table, the whole disk's reading is the only one, and no note is made.
        std::vector<std::byte> bare = disk;
        std::fill(bare.begin(), bare.begin() + 512, std::byte{0});
        const ondisk::MdMemberScan untabled = ondisk::ScanMdMember(Source(bare), kDisk);
        const bool wholeReads = c.major == 0 || !c.forPartition;
        EXPECT_EQ(untabled.found.size(), wholeReads ? 1u : 0u);
        EXPECT_TRUE(untabled.notes.empty());
    }
}

TEST(MdScan, AFailedReadIsAFailureWhereverItFalls) {
    test::TempFolder folder;
    const test::NasDisks nas = test::NasDiskSet(folder);
    const std::vector<std::byte> disk = test::ReadWholeFile(nas.disks[0]);
    const std::uint64_t sectors = disk.size() / 512;
    const ondisk::MdMemberScan sound = ondisk::ScanMdMember(Source(disk), sectors);
    ASSERT_EQ(sound.found.size(), 2u);
    EXPECT_EQ(sound.found[0].partition, 1);
    EXPECT_EQ(sound.found[0].superblock.major, 0);
    EXPECT_EQ(sound.found[1].partition, 2);
    EXPECT_EQ(sound.found[1].superblock.minor, 2);
    // The table, the 0.90 superblock of partition 1, the 1.2 one of partition 2.
    for (const std::uint64_t failing : {0ull, 2048ull + 896 + 3, 4096ull + 8}) {
        SCOPED_TRACE(failing);
        const ondisk::MdMemberScan scan = ondisk::ScanMdMember(Source(disk, failing), sectors);
        EXPECT_TRUE(scan.readFailed);
        EXPECT_LE(scan.failedSector, failing);
        EXPECT_GT(scan.failedSector + 8, failing);
    }
}

TEST(MdScan, MutatedTablesAndSuperblocksAreReadWithinBounds) {
    // Random bytes changed in the MBR, the partition entries and both superblocks of a NAS
    // disk: the search finds what it finds, never reads outside the member and never gives a
    // partition reading outside it (the sanitizer build checks the reads).
    test::TempFolder folder;
    const test::NasDisks nas = test::NasDiskSet(folder);
    const std::vector<std::byte> original = test::ReadWholeFile(nas.disks[0]);
    const std::uint64_t sectors = original.size() / 512;
    const std::size_t regions[][2] = {
        {446, 64}, {(2048 + 896) * 512, 4096}, {(4096 + 8) * 512, 300}};
    std::mt19937_64 random(31);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::byte> disk = original;
        for (int k = 0; k < 1 + int(random() % 6); ++k) {
            const auto& region = regions[random() % 3];
            disk[region[0] + random() % region[1]] = static_cast<std::byte>(random());
        }
        const ondisk::MdMemberScan scan = ondisk::ScanMdMember(Source(disk), sectors);
        EXPECT_FALSE(scan.readFailed);
        for (const ondisk::MdPlacement& p : scan.found) {
            EXPECT_LE(p.areaSectors, sectors);
            EXPECT_LE(p.areaStart, sectors - p.areaSectors);
        }
    }
}

} // namespace
} // namespace orvane
