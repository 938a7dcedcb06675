// The view's reading side without FUSE: many threads reading at once through a cache far
// smaller than what they read, so pieces are dropped and refilled while others copy from
// them; every byte must still be the image's.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/view/VolumeSource.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace orvane {
namespace {

TEST(VolumeSource, ThreadsReadingThroughASmallCacheGetTheImage) {
    test::TempFolder folder;
    const test::StripeGeometry g{1, ParityLayout::LeftSymmetric, 4, 16, 0};
    const test::StripedArray array(folder, g, test::PatternBytes(300 * 48 * 512, 7));
    const std::vector<std::byte>& image = array.Image();
    ArrayGeometry geometry;
    geometry.level = ArrayLevel::Raid5;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.blockSectors = 16;
    geometry.memberCount = 4;
    std::vector<MemberDevice> devices(4);
    std::vector<const MemberDevice*> slots(4, nullptr);
    for (int slot = 0; slot < 4; ++slot) {
        geometry.members[slot].dataSectors = 300 * 16;
        geometry.members[slot].deviceSectors = 300 * 16;
        if (slot == 2)
            continue; // absent: its blocks are rebuilt on every read
        ASSERT_EQ(devices[slot].Open(array.MemberPaths()[slot], slot), "");
        slots[slot] = &devices[slot];
    }
    geometry.imageSectors = 300 * 48;
    ASSERT_EQ(ValidateGeometry(geometry, 1u << 2), "");
    view::VolumeSource volume(geometry, slots, 64 * 1024);
    ASSERT_EQ(volume.ImageBytes(), image.size());

    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(static_cast<std::uint64_t>(t) + 1);
            std::vector<std::byte> buffer(300000);
            for (int i = 0; i < 1500; ++i) {
                const std::size_t length = 1 + random() % (i % 10 == 0 ? 300000 : 20000);
                const std::uint64_t offset = random() % (image.size() - length);
                const view::VolumeRead read = volume.Read(offset, length, buffer.data());
                if (!read.lost.empty() ||
                    !test::SameBytes(buffer.data(), image.data() + offset, length))
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
} // namespace orvane
