// raid-mount --from-md over a member whose md bad-block log lists sectors holding garbage: the
// view serves the volume rebuilt from parity there (never the garbage, whether a read is
// copied or moved whole into the answer), and says what the log listed in one line.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "MdSuperblockWriter.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// Three members with data from sector 2048: the image is 40 rows × 2 data blocks × 16 sectors ×
// 512 bytes = 655,360 bytes.
TEST(ViewMdBadBlockLog, ListedSectorsAreServedRebuiltFromParity) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    constexpr std::uint64_t kDataStart = 2048;
    constexpr std::uint32_t kChunk = 16;
    constexpr std::uint64_t kRows = 40;
    test::TempFolder folder;
    const std::vector<std::byte> image = test::PatternBytes(kRows * 2 * kChunk * 512, 517);
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, kChunk, kDataStart},
                                   image);
    for (int slot = 0; slot < 3; ++slot) {
        test::MdFixture f;
        f.level = 5;
        f.layout = 2;
        f.chunkSectors = kChunk;
        f.raidDisks = 3;
        f.dataOffset = kDataStart;
        // 40 × 16 = 640 sectors per member: 40 rows of one 16-sector block each.
        f.usedSectors = kRows * kChunk;
        f.dataSize = kRows * kChunk;
        f.devNumber = static_cast<std::uint32_t>(slot);
        f.roles = {0, 1, 2};
        // Only the second member gets bad-block log fields, so only it can name a log in the
        // messages.
        if (slot == 1) {
            f.featureMap = 8;
            f.bblogSectors = 8;
            f.bblogOffset = 8;
        }
        test::WriteMdSuperblock(array.MemberPaths()[slot], f);
        if (slot == 1) {
            // The log lists 20 sectors from member sector 2048 + 37 = 2085, and the same sectors
            // are then overwritten with other pattern bytes, so a view serving them as read would
            // hand back that junk instead of the image.
            test::WriteMdBadBlockLog(array.MemberPaths()[slot], f,
                                     {test::MdBadBlockWord({kDataStart + 37, 20})});
            const std::vector<std::byte> junk = test::PatternBytes(20 * 512, 993);
            const int fd = ::open(array.MemberPaths()[slot].c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            // (2048 + 37) × 512 = 1,067,520 bytes: exactly the first sector the log lists.
            ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (kDataStart + 37) * 512),
                      static_cast<ssize_t>(junk.size()));
            ::close(fd);
        }
    }
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    // No geometry options are given here, only --from-md and the three members.
    test::RunningMount view(
        {"--from-md", array.MemberPaths()[0], array.MemberPaths()[1], array.MemberPaths()[2]},
        point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    // The second member, slot 1, is named as member 2, and the log's one range of 20 sectors is
    // reported in a single line.
    EXPECT_TRUE(test::Contains(view.Messages(),
                               "member 2 (" + array.MemberPaths()[1] +
                                   "): md's bad-block log lists 1 range, 20 sectors; read as "
                                   "unreadable"))
        << view.Messages();
    // A 32 KiB read (64 × 512) and one of the whole image must both match it with no error.
    for (const std::size_t length : {std::size_t{64} * 512, image.size()}) {
        const test::PreadResult read = test::PreadFile(view.File("volume.img"), 0, length);
        EXPECT_EQ(read.error, 0);
        EXPECT_TRUE(test::SameBytes(
            read.bytes,
            std::vector<std::byte>(image.begin(), image.begin() + static_cast<long>(length))));
    }
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

} // namespace
} // namespace orvane
