// Every reader is fed real structures (from mkfs runs on small images) with random bytes
// changed, at every sector offset: none may read outside what it was given. Run under the
// sanitizer build, an out-of-bounds read fails the test.

#include "TempFolder.h"
#include "orvane/ondisk/BtrfsStructures.h"
#include "orvane/ondisk/ExtMetadata.h"
#include "orvane/ondisk/ExtSuperblock.h"
#include "orvane/ondisk/FatStructures.h"
#include "orvane/ondisk/NtfsStructures.h"
#include "orvane/ondisk/PartitionTable.h"
#include "orvane/ondisk/XfsStructures.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace orvane::ondisk;
using orvane::test::TempFolder;

namespace {

bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The first `bytes` of an image made by `mkfs` (a command with IMAGE in it), or empty when
// that mkfs is not installed.
std::vector<std::byte> MadeBy(const TempFolder& folder, const std::string& mkfs,
                              std::uint64_t mib) {
    const std::string image = folder.File("fs.img");
    std::string command =
        "rm -f " + image + " && truncate -s " + std::to_string(mib) + "M " + image + " && " + mkfs;
    command.replace(command.find("IMAGE", command.find("&& ") + 3), 5, image);
    if (!Run(command)) {
        return {};
    }
    // The structure-rich start is all the readers need; reading the rest costs time.
    std::vector<std::byte> bytes(2u << 20);
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Feeds every reader the window at each sector of `bytes` (the window ends where the bytes
// end, as the samples of a member do).
void FeedAll(const std::vector<std::byte>& bytes) {
    ExtSuperblock ext;
    ext.blockSize = 4096;
    ext.blocksPerGroup = 32768;
    ext.blocksCount = 1 << 20;
    ext.inodesCount = 1 << 16;
    ext.inodesPerGroup = 8192;
    ext.inodeSize = 256;
    ext.descSize = 64;
    ext.roCompat = 0x400;
    const ExtMetadata meta(ext);
    XfsSuperblock xfs;
    xfs.blockSize = 4096;
    xfs.dataBlocks = 1 << 20;
    xfs.agBlocks = 1 << 18;
    xfs.agCount = 4;
    xfs.sectorSize = 512;
    xfs.inodeSize = 512;
    xfs.inodesPerBlockLog = 3;
    xfs.agBlocksLog = 18;
    xfs.version = 5;
    xfs.dirBlockSize = 4096;
    BtrfsSuperblock btrfs;
    btrfs.nodeSize = 16384;
    btrfs.sectorSize = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
        const ByteView v(bytes.data() + at, bytes.size() - at);
        (void)ParseExtSuperblock(v);
        (void)meta.DescriptorBlockIndex(v.Sub(0, 4096));
        (void)meta.InodeTables(v, static_cast<std::uint32_t>(at / 512));
        (void)meta.InodeNumber(v);
        (void)ParseNtfsBoot(v);
        (void)NtfsRecordNumber(v, 1024);
        (void)NtfsDataRuns(v, 1024);
        (void)ParseFatBoot(v);
        (void)FatSectorIndex(v, 1 << 20);
        (void)FatDirectoryOwnCluster(v);
        (void)ParseExfatBoot(v);
        (void)ParseXfsSuperblock(v);
        (void)XfsSelfPlace(v, xfs);
        (void)ParseBtrfsSuperblock(v);
        (void)ParseBtrfsNode(v, btrfs, true);
        (void)ParseBtrfsNode(v, btrfs, false);
        (void)BtrfsLeafChunks(v, btrfs);
    }
    (void)ReadPartitionTable(
        [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
            if ((first + count) * 512 > bytes.size()) {
                return false;
            }
            std::memcpy(out, bytes.data() + first * 512, std::size_t{count} * 512);
            return true;
        },
        bytes.size() / 512);
}

class ReaderMutation : public ::testing::TestWithParam<const char*> {};

TEST_P(ReaderMutation, MutatedStructuresAreReadWithinBounds) {
    TempFolder folder;
    const std::string mkfs = GetParam();
    std::vector<std::byte> original = MadeBy(folder, mkfs,
                                             mkfs.find("xfs") != std::string::npos     ? 320
                                             : mkfs.find("btrfs") != std::string::npos ? 128
                                                                                       : 64);
    if (original.empty()) {
        GTEST_SKIP() << "not installed: " << mkfs;
    }
    std::mt19937_64 random(12345);
    // Keep the structure-rich start; mutate a byte in 64, then cut the tail at random.
    for (int round = 0; round < 12; ++round) {
        std::vector<std::byte> bytes(
            original.begin(), original.begin() + std::min<std::size_t>(original.size(), 256 << 10));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (random() % 64 == 0) {
                bytes[i] = std::byte(random());
            }
        }
        bytes.resize(bytes.size() - random() % 4096);
        FeedAll(bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Filesystems, ReaderMutation,
                         ::testing::Values("mkfs.ext4 -q -F IMAGE", "mkfs.vfat -F 32 IMAGE",
                                           "mkntfs -q -F -f IMAGE", "mkfs.exfat IMAGE",
                                           "mkfs.xfs -q -f IMAGE", "mkfs.btrfs -q -f IMAGE"));

TEST(ReaderMutation, RandomBytesFindNothing) {
    std::mt19937_64 random(99);
    std::vector<std::byte> bytes(1 << 20);
    for (auto& b : bytes) {
        b = std::byte(random());
    }
    FeedAll(bytes);
    int found = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 512) {
        const ByteView v(bytes.data() + at, bytes.size() - at);
        found += ParseExtSuperblock(v) || ParseNtfsBoot(v) || ParseFatBoot(v) ||
                         ParseExfatBoot(v) || FatDirectoryOwnCluster(v) ||
                         FatSectorIndex(v.Sub(0, 512), 1 << 20)
                     ? 1
                     : 0;
    }
    EXPECT_EQ(found, 0);
}

} // namespace
