// Moving member sectors into a pipe without copying them: all of them or a refusal, never
// part of them passed off as the whole, and never what a read would mark (the member's end,
// an early end, sectors past its valid part, a failing sector, a pipe too small).

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "FaultyMember.h"
#include "TempFolder.h"
#include "orvane/io/MemberDevice.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::uint64_t kMemberSectors = 2048; // 1 MiB

class MemberSplice : public testing::Test {
protected:
    void SetUp() override {
        bytes_ = test::PatternBytes(kMemberSectors * kSectorBytes, 11);
        path_ = folder_.File("member.img");
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()),
                   static_cast<std::streamsize>(bytes_.size()));
        ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
        ASSERT_GE(::fcntl(pipe_[1], F_SETPIPE_SZ, 256 << 10), 256 << 10);
    }
    void TearDown() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }

    // What the pipe holds, emptied.
    std::vector<std::byte> Drain() {
        std::vector<std::byte> held;
        std::byte chunk[65536];
        ssize_t n = 0;
        while ((n = ::read(pipe_[0], chunk, sizeof chunk)) > 0)
            held.insert(held.end(), chunk, chunk + n);
        return held;
    }
    std::vector<std::byte> Sectors(std::uint64_t first, std::uint64_t count) const {
        return {bytes_.begin() + static_cast<long>(first * kSectorBytes),
                bytes_.begin() + static_cast<long>((first + count) * kSectorBytes)};
    }

    test::TempFolder folder_;
    std::vector<std::byte> bytes_;
    std::string path_;
    int pipe_[2] = {-1, -1};
};

TEST_F(MemberSplice, MovesWholeSpansAndRefusesWhatAReadWouldMark) {
    struct Case {
        const char* name;
        MemberLimits limits;
        std::uint64_t first;
        std::uint32_t count;
        bool moved;
    };
    const Case cases[] = {
        {"from the start", {}, 0, 128, true},
        {"an odd sector, not page-aligned", {}, 7, 301, true},
        {"up to the end", {}, kMemberSectors - 64, 64, true},
        {"past the end", {}, kMemberSectors - 64, 65, false},
        {"wholly past the end", {}, kMemberSectors, 8, false},
        {"within the measured size", {kMemberSectors, UINT64_MAX, {}}, 100, 100, true},
        {"ended before the measured size",
         {kMemberSectors + 64, UINT64_MAX, {}},
         kMemberSectors - 8,
         16,
         false},
        {"below the valid part's end", {0, 1000, {}}, 900, 100, true},
        {"across the valid part's end", {0, 1000, {}}, 900, 101, false},
        {"beside sectors known bad", {0, UINT64_MAX, {{300, 4}}}, 304, 50, true},
        {"over sectors known bad", {0, UINT64_MAX, {{300, 4}}}, 290, 11, false},
        {"more than the pipe holds", {}, 0, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberDevice device;
        ASSERT_EQ(device.Open(path_, 0, c.limits), "");
        const bool moved = device.SpliceSpan(c.first, c.count, pipe_[1]);
        EXPECT_EQ(moved, c.moved);
        const std::vector<std::byte> held = Drain();
        if (moved) {
            EXPECT_TRUE(test::SameBytes(held, Sectors(c.first, c.count)));
        }
        EXPECT_FALSE(device.Gone());
    }
}

TEST_F(MemberSplice, AFailingSectorIsRefusedAndLeftToTheRead) {
    if (std::string why = test::FaultyMember::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const std::string mount = folder_.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultyMember faulty(path_, {{600, 1}}, mount);
    ASSERT_TRUE(faulty.Ready());
    MemberDevice device;
    ASSERT_EQ(device.Open(faulty.Path(), 0), "");
    EXPECT_TRUE(device.SpliceSpan(0, 512, pipe_[1]));
    EXPECT_TRUE(test::SameBytes(Drain(), Sectors(0, 512)));
    EXPECT_FALSE(device.SpliceSpan(512, 128, pipe_[1]));
    Drain();
    // The read of the same sectors marks exactly the failing one.
    std::vector<std::byte> buffer(128 * kSectorBytes);
    SpanRead read;
    device.ReadSpan(512, 128, buffer.data(), read, ReadMode::Exact);
    ASSERT_EQ(read.faults.size(), 1u);
    EXPECT_LE(read.faults[0].firstSector, 600u);
    EXPECT_GT(read.faults[0].firstSector + read.faults[0].sectorCount, 600u);
    EXPECT_FALSE(device.Gone());
}

} // namespace
} // namespace orvane
