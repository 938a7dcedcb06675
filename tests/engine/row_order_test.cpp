#include "orvane/geometry/RowOrder.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct BoundCase {
    std::uint64_t dataStart;
    std::uint32_t block;
    std::int64_t memberSectors;
    std::uint64_t rows;
};

TEST(RowOrder, WalkedRowCountBoundTest) {
    const BoundCase cases[] = {
        {63, 128, 1000, 7}, // software array: rows 63 ... 831; the row at 959 is not walked
        {0, 128, 950, 8},   // hardware array: rows 0 ... 896, the last reaching past 950
        {0, 128, 1024, 8},  // exact fit
        {63, 128, 126, 0},  // no more than twice the data start: nothing to walk
        {63, 128, 190, 1},  // 63 < 190 - 63: walked, reaching one sector past the end
        {63, 128, 191, 1},  // exactly one whole row
        {63, 128, 127, 1},  // 63 < 127 - 63 = 64
        {64, 128, 128, 0},
        {2048, 128, 2048 + 10 * 128, 10}, // large data start: every whole row is walked
        {2048, 128, 2048 + 10 * 128 + 5, 10},
        {0, 8, 8, 1},
        {0, 24, 50, 3},  // 0, 24 and 48 (the last past the end)
        {100, 8, 50, 0}, // data start beyond the member
        {0, 128, 0, 0},
    };
    for (const BoundCase& c : cases) {
        EXPECT_EQ(WalkedRowCount(c.dataStart, c.block, c.memberSectors), c.rows)
            << "data start " << c.dataStart << ", block " << c.block << ", member "
            << c.memberSectors;
    }
}

TEST(RowOrder, WalkedRowCountReachesTheEndOfMembersBeyondTwoTebibytes) {
    // 5 TiB members (2^33 + 2^31 sectors), data start 2048: every whole row to the end.
    const std::int64_t sectors = (std::int64_t{1} << 33) + (std::int64_t{1} << 31);
    EXPECT_EQ(WalkedRowCount(2048, 1024, sectors), std::uint64_t(sectors - 2048) / 1024);
    EXPECT_EQ(WalkedRowCount(0, 128, sectors), std::uint64_t(sectors) / 128);
}

TEST(RowOrder, ChunksOfABlock) {
    EXPECT_EQ(ChunkSectorsAt(8, 0), 8u);
    EXPECT_EQ(ChunkSectorsAt(16, 0), 16u);
    EXPECT_EQ(ChunkSectorsAt(24, 0), 16u);
    EXPECT_EQ(ChunkSectorsAt(24, 16), 8u);
    EXPECT_EQ(ChunkSectorsAt(1024, 1008), 16u);
    EXPECT_EQ(ChunkSectorsAt(21, 16), 5u); // a span's last, odd piece
}

} // namespace
} // namespace orvane
