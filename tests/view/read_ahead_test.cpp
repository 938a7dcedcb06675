// Reading ahead of a sequential reader: what is taken is exactly what a read of that range
// gives, whichever way the reader goes on; a range nobody takes is dropped.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/view/ReadAhead.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// RAID 5 of four members, 16-sector blocks, member 3 absent: every read rebuilds.
class ReadAheadTest : public testing::Test {
protected:
    void SetUp() override {
        array_ = std::make_unique<test::StripedArray>(
            folder_, test::StripeGeometry{1, ParityLayout::LeftSymmetric, 4, 16, 0},
            test::PatternBytes(200 * 48 * 512, 3));
        ArrayGeometry geometry;
        geometry.level = ArrayLevel::Raid5;
        geometry.layout = ParityLayout::LeftSymmetric;
        geometry.blockSectors = 16;
        geometry.memberCount = 4;
        std::vector<const MemberDevice*> slots(4, nullptr);
        for (int slot = 0; slot < 4; ++slot) {
            geometry.members[slot].dataSectors = 200 * 16;
            geometry.members[slot].deviceSectors = 200 * 16;
            if (slot == 2)
                continue;
            ASSERT_EQ(devices_[slot].Open(array_->MemberPaths()[slot], slot), "");
            slots[slot] = &devices_[slot];
        }
        geometry.imageSectors = 200 * 48;
        ASSERT_EQ(ValidateGeometry(geometry, 1u << 2), "");
        volume_ = std::make_unique<view::VolumeSource>(geometry, slots, 1 << 20);
    }

    // Takes [offset, offset + length) and frees it; whether it was there and held the image.
    testing::AssertionResult Taken(view::ReadAhead& ahead, std::uint64_t offset,
                                   std::size_t length) {
        view::FilledRange range;
        if (!ahead.Take(offset, length, range))
            return testing::AssertionFailure() << "not read ahead";
        const bool same = range.offset == offset && range.length == length &&
                          range.found.lost.empty() &&
                          test::SameBytes(range.bytes, array_->Image().data() + offset, length);
        std::free(range.bytes);
        return same ? testing::AssertionSuccess() : testing::AssertionFailure() << "other bytes";
    }

    test::TempFolder folder_;
    std::unique_ptr<test::StripedArray> array_;
    MemberDevice devices_[4];
    std::unique_ptr<view::VolumeSource> volume_;
};

TEST_F(ReadAheadTest, TakesWhatWasStartedAndNothingElse) {
    view::ReadAhead ahead(*volume_);
    view::FilledRange range;
    EXPECT_FALSE(ahead.Take(0, 4096, range)); // nothing started
    // A copy reading on: each range taken is the image's.
    const std::size_t step = 100 * 1024 + 512;
    for (std::uint64_t at = 0; at + step <= array_->Image().size(); at += step) {
        ahead.Start(at, step);
        EXPECT_TRUE(Taken(ahead, at, step)) << at;
    }
    // The reader went elsewhere, or asked for a different length: the range is dropped and
    // the next one started is served.
    ahead.Start(8192, 65536);
    EXPECT_FALSE(ahead.Take(4096, 65536, range));
    EXPECT_FALSE(ahead.Take(8192, 65536, range));
    ahead.Start(8192, 65536);
    EXPECT_FALSE(ahead.Take(8192, 32768, range));
    ahead.Start(3 * 65536, 65536);
    EXPECT_TRUE(Taken(ahead, 3 * 65536, 65536));
    // Left untaken when the reader ends: freed with it (the sanitizer build sees a leak).
    ahead.Start(1 << 20, 1 << 20);
}

} // namespace
} // namespace orvane
