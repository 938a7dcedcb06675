// Which copy of a filesystem's superblock the structures are read by, whichever member comes
// first.

#include "DetectVolume.h"
#include "TempFolder.h"
#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/SampleSet.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace orvane;
using namespace orvane::detect;
using namespace orvane::test;

namespace {

// A parity block holding the primary superblock beside other data keeps its magic number and
// UUID while its counts are garbage and its checksum fails. Given first, it must not stand
// for the filesystem: the copy whose checksum holds does.
TEST(AnchorScan, AParityGarbledSuperblockGivenFirstDoesNotStandForTheFilesystem) {
    TempFolder folder;
    const std::vector<std::byte> volume = MakeVolume(folder, "ext4");
    if (volume.empty()) {
        GTEST_SKIP() << "filesystem tools for ext4 are not installed";
    }
    constexpr std::size_t kSize = 1 << 20;
    std::vector<std::byte> real(volume.begin(), volume.begin() + kSize);
    std::vector<std::byte> garbled(kSize);
    std::memcpy(garbled.data() + 1024, volume.data() + 1024, 1024);
    // What a data block beside it XORs in: the counts and feature flags change, the magic
    // number, UUID and state do not.
    for (const std::size_t field : {0x00, 0x04, 0x0C, 0x10, 0x64}) {
        garbled[1024 + field] ^= std::byte{0x5A};
        garbled[1024 + field + 1] ^= std::byte{0x33};
    }
    SampleSet samples;
    samples.SetMembers({garbled, real});

    const AnchorScan scan = ScanAnchors(samples);
    ASSERT_EQ(scan.headers.ext.size(), 1u);
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, volume.data() + 1024 + at, 4);
        return v;
    };
    EXPECT_EQ(scan.headers.ext[0].blocksCount, le32(0x04));
    EXPECT_EQ(scan.headers.ext[0].inodesCount, le32(0x00));
    EXPECT_EQ(scan.headers.ext[0].roCompat, le32(0x64));
    // The inodes are found through it.
    std::size_t inodes = 0;
    for (const Anchor& a : scan.anchors) {
        inodes += a.kind == Anchor::Kind::ExtInode ? 1 : 0;
    }
    EXPECT_GT(inodes, 0u);
}

} // namespace
