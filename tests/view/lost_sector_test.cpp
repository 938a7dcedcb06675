// raid-mount over members with failing sectors: a lost sector fails exactly there (or reads
// as zeros), is listed in the map, and a sector the array can rebuild reads as it was.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "FaultyMember.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// A file that cannot be opened gives an empty string, on which the map checks below then fail.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two-member RAID 0 with 16-sector blocks: sector 5 of member 2 is image sector 16 + 5 = 21.
class LostSector : public testing::Test {
protected:
    // A missing mount or fault-injection facility skips the test before any array is built.
    void SetUp() override {
        if (std::string why = test::MountUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (std::string why = test::FaultyMember::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        // 64 × 32 × 512 = 1,048,576 bytes: 64 rows of two 16-sector blocks, so each member holds
        // 1,024 sectors.
        test::StripeGeometry g{0, ParityLayout::LeftSymmetric, 2, 16, 0};
        array_ =
            std::make_unique<test::StripedArray>(folder_, g, test::PatternBytes(64 * 32 * 512, 9));
        const std::string faults = folder_.File("faults");
        ASSERT_EQ(::mkdir(faults.c_str(), 0700), 0);
        // Wraps the second member so that a one-sector range at its sector 5 fails to read; the
        // view is given faulty_->Path() in place of the member file.
        faulty_ = std::make_unique<test::FaultyMember>(array_->MemberPaths()[1],
                                                       std::vector<SectorRange>{{5, 1}}, faults);
        ASSERT_TRUE(faulty_->Ready());
        point_ = folder_.File("view");
        ASSERT_EQ(::mkdir(point_.c_str(), 0700), 0);
    }

    // The caller's options come first, then level 0, the geometry, the plain first member and the
    // faulty second one.
    std::vector<std::string> Args(std::vector<std::string> options) const {
        options.insert(options.end(), {"--level", "0", "--block-sectors", "16", "--data-start", "0",
                                       array_->MemberPaths()[0], faulty_->Path()});
        return options;
    }

    // Returns a copy of the expected image's bytes [from, from + length); the caller must keep
    // from + length within the image.
    std::vector<std::byte> Image(std::size_t from, std::size_t length) const {
        const auto& image = array_->Image();
        return {image.begin() + static_cast<long>(from),
                image.begin() + static_cast<long>(from + length)};
    }

    test::TempFolder folder_;
    std::unique_ptr<test::StripedArray> array_;
    std::unique_ptr<test::FaultyMember> faulty_;
    std::string point_;
};

TEST_F(LostSector, FailsExactlyAtTheLostSectorAndIsMapped) {
    const std::string map = folder_.File("lost.map");
    test::RunningMount view(Args({"--map", map}), point_);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const std::string volume = view.File("volume.img");
    // A read across it delivers everything before the sector, then fails there.
    const test::PreadResult across = test::PreadFile(volume, 0, 64 * 1024);
    // 64 KiB from 0 covers image sector 21 at byte 10,752: the read must return those 10,752 bytes
    // and then report EIO, not fail whole.
    EXPECT_EQ(across.error, EIO);
    EXPECT_TRUE(test::SameBytes(across.bytes, Image(0, 21 * 512)));
    const std::pair<std::uint64_t, std::size_t> failing[] = {
        {21 * 512, 512}, {21 * 512 + 100, 1}, {21 * 512 + 511, 4096}};
    for (const auto& [offset, length] : failing) {
        const test::PreadResult read = test::PreadFile(volume, offset, length);
        EXPECT_EQ(read.error, EIO) << offset;
        EXPECT_TRUE(read.bytes.empty()) << offset;
    }
    // Its neighbours read fine, and so does a large read after it.
    EXPECT_TRUE(
        test::SameBytes(test::PreadFile(volume, 20 * 512, 512).bytes, Image(20 * 512, 512)));
    EXPECT_TRUE(
        test::SameBytes(test::PreadFile(volume, 22 * 512, 512).bytes, Image(22 * 512, 512)));
    // 22 × 512 + 600,000 = 611,264 bytes, still within the 1,048,576-byte image, so this read must
    // come back whole.
    EXPECT_TRUE(
        test::SameBytes(test::PreadFile(volume, 22 * 512, 600000).bytes, Image(22 * 512, 600000)));
    // The message names the member by its number from 1 and by its path, and the sector by the
    // member's own numbering (5), not the image's (21).
    EXPECT_TRUE(
        test::Contains(view.Messages(), "member 2 (" + faulty_->Path() + "): cannot read sector 5"))
        << view.Messages();
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
    const std::string mapText = ReadText(map);
    // 0x2A00 is 21 × 512 = 10,752 and 0x200 is 512: the map must list the lost sector alone with
    // "-", and the 10,752 bytes before it as their own range with "?".
    EXPECT_TRUE(test::Contains(mapText, "0x00002A00  0x00000200  -\n")) << mapText;
    EXPECT_TRUE(test::Contains(mapText, "0x00000000  0x00002A00  ?\n")) << mapText;
}

TEST_F(LostSector, ReadsAsZerosWithLostAsZeros) {
    test::RunningMount view(Args({"--lost-as-zeros"}), point_);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    std::vector<std::byte> expected = array_->Image();
    // With --lost-as-zeros the expected volume is the image with image sector 21, bytes 10,752 to
    // 11,263, zeroed.
    std::fill(expected.begin() + 21 * 512, expected.begin() + 22 * 512, std::byte{0});
    const test::PreadResult whole = test::PreadFile(view.File("volume.img"), 0, expected.size());
    EXPECT_EQ(whole.error, 0);
    EXPECT_TRUE(test::SameBytes(whole.bytes, expected));
    // Twenty bytes straddling the sector's start: ten before it and ten zeros from it, with no
    // error.
    const test::PreadResult small = test::PreadFile(view.File("volume.img"), 21 * 512 - 10, 20);
    EXPECT_EQ(small.error, 0);
    EXPECT_TRUE(
        test::SameBytes(small.bytes, std::vector<std::byte>(expected.begin() + 21 * 512 - 10,
                                                            expected.begin() + 21 * 512 + 10)));
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

// A copy reading on in requests of one size (the view reads each next one ahead) meets the
// lost sector exactly, and one that goes on after it gets the rest.
TEST(ViewCopy, ACopyReadingOnMeetsTheLostSectorExactly) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string why = test::FaultyMember::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::TempFolder folder;
    // RAID 0 of two members of 4 MiB, 16-sector blocks: member 2's sector 16 x 320 + 5 is
    // image sector (2 x 320 + 1) x 16 + 5 = 10261, 5 MiB into the volume.
    const test::StripedArray array(folder, {0, ParityLayout::LeftSymmetric, 2, 16, 0},
                                   test::PatternBytes(16384 * 512, 5));
    // 10261 × 512 = 5,253,632 bytes into the 8,388,608-byte volume.
    const std::uint64_t lost = 10261 * 512;
    const std::string faults = folder.File("faults");
    ASSERT_EQ(::mkdir(faults.c_str(), 0700), 0);
    test::FaultyMember faulty(array.MemberPaths()[1], {{16 * 320 + 5, 1}}, faults);
    ASSERT_TRUE(faulty.Ready());
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view({"--level", "0", "--block-sectors", "16", "--data-start", "0",
                             array.MemberPaths()[0], faulty.Path()},
                            point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const std::vector<std::byte>& image = array.Image();
    const int fd = ::open(view.File("volume.img").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The sizes are not all powers of two: 131,584 is 128 KiB plus one sector and 100,000 is not a
    // whole number of sectors, so requests meet the lost sector at different offsets inside them.
    for (const std::size_t request : {std::size_t{65536}, std::size_t{131072 + 512},
                                      std::size_t{1} << 20, std::size_t{100000}}) {
        SCOPED_TRACE(std::to_string(request) + "-byte requests");
        std::vector<std::byte> copy(image.size());
        std::uint64_t at = 0;
        int error = 0;
        // Up to the lost sector, then on from the sector after it, to the end.
        for (const std::uint64_t restart : {std::uint64_t{0}, lost + 512}) {
            // The first pass starts at 0; the second jumps from the lost sector to the one after
            // it, so the copy keeps its initial zeros for those 512 bytes.
            at = std::max(at, restart);
            for (;;) {
                // Each request is trimmed to the bytes left, so at the image's end it asks for 0
                // bytes and gets 0, which ends the pass with error 0.
                const ssize_t n = ::pread(fd, copy.data() + at,
                                          std::min<std::uint64_t>(request, image.size() - at),
                                          static_cast<off_t>(at));
                if (n <= 0) {
                    error = n < 0 ? errno : 0;
                    break;
                }
                at += static_cast<std::uint64_t>(n);
            }
            // Only the first pass must stop exactly at the lost sector with EIO: for 65,536-byte
            // requests, the read at 80 × 65,536 = 5,242,880 can only return the 10,752 bytes
            // before it, and the next, starting at it, fails.
            if (restart == 0) {
                EXPECT_EQ(error, EIO);
                EXPECT_EQ(at, lost);
            }
        }
        // After the second pass the copy must have reached the end with no error, so every byte
        // after the lost sector read.
        EXPECT_EQ(error, 0);
        EXPECT_EQ(at, image.size());
        // The copy never wrote the lost sector, so the expected bytes carry zeros exactly there.
        std::vector<std::byte> expected = image;
        std::fill(expected.begin() + static_cast<long>(lost),
                  expected.begin() + static_cast<long>(lost + 512), std::byte{0});
        EXPECT_TRUE(test::SameBytes(copy, expected));
    }
    ::close(fd);
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

TEST(ViewRebuild, AnUnreadableSectorOfACompleteRaid5ReadsAsItWas) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string why = test::FaultyMember::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::TempFolder folder;
    // Three members, 16-sector blocks: 40 × 32 × 512 = 655,360 bytes, 40 rows of two data blocks
    // beside one parity block.
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 16, 0},
                                   test::PatternBytes(40 * 32 * 512, 4));
    const std::string faults = folder.File("faults");
    ASSERT_EQ(::mkdir(faults.c_str(), 0700), 0);
    // Member sectors 3 to 42 of the first member fail, crossing the 16- and 32-sector block
    // boundaries, so parts of three of its blocks must be rebuilt from the other two members.
    test::FaultyMember faulty(array.MemberPaths()[0], {{3, 40}}, faults);
    ASSERT_TRUE(faulty.Ready());
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view({"--block-sectors", "16", "--data-start", "0", faulty.Path(),
                             array.MemberPaths()[1], array.MemberPaths()[2]},
                            point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    for (const std::size_t length : {std::size_t{4096}, array.Image().size()}) {
        const test::PreadResult read = test::PreadFile(view.File("volume.img"), 0, length);
        EXPECT_EQ(read.error, 0);
        EXPECT_TRUE(test::SameBytes(
            read.bytes, std::vector<std::byte>(array.Image().begin(),
                                               array.Image().begin() + static_cast<long>(length))));
    }
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

// A member that fails every read, in a complete RAID 5: each of its blocks is asked for once,
// in one read, and rebuilt from the other two; it is not read again sector by sector, since
// the parity rebuilds every one of them.
TEST(ViewRebuild, AMemberFailingEveryReadIsAskedOncePerBlock) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (std::string why = test::FaultyMember::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::TempFolder folder;
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 16, 0},
                                   test::PatternBytes(40 * 32 * 512, 6));
    const std::string faults = folder.File("faults");
    ASSERT_EQ(::mkdir(faults.c_str(), 0700), 0);
    // 40 × 16 = 640 sectors: the range covers the whole member, so every read of it fails.
    const std::uint64_t memberSectors = 40 * 16;
    test::FaultBehaviour behaviour;
    behaviour.countReads = true;
    test::FaultyMember faulty(array.MemberPaths()[1], {{0, memberSectors}}, faults, behaviour);
    ASSERT_TRUE(faulty.Ready());
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view({"--block-sectors", "16", "--data-start", "0", array.MemberPaths()[0],
                             faulty.Path(), array.MemberPaths()[2]},
                            point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    for (const std::size_t request : {std::size_t{4096}, std::size_t{1} << 20}) {
        SCOPED_TRACE(std::to_string(request) + "-byte requests");
        const int fd = ::open(view.File("volume.img").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<std::byte> copy(array.Image().size());
        std::size_t at = 0;
        // Any error or early end stops the test at that byte: the whole copy must read though one
        // member gives nothing.
        while (at < copy.size()) {
            const ssize_t n = ::pread(fd, copy.data() + at, std::min(request, copy.size() - at),
                                      static_cast<off_t>(at));
            ASSERT_GT(n, 0) << "at byte " << at;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
        EXPECT_TRUE(test::SameBytes(copy, array.Image()));
    }
    // Its 40 blocks, each asked for at most once per copy (the small reads meet each in two
    // halves), and the partition table's look at the start.
    EXPECT_LE(faulty.Reads(), 4 * 40 + 8);
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

} // namespace
} // namespace orvane
