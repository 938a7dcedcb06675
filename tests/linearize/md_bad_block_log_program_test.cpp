// raid-linearize --from-md over members whose md superblock keeps a bad-block log: the sectors
// it lists are read as unreadable (rebuilt from parity, or lost when the array cannot), and a
// log that does not hold is not used, said in one line.

#include "LinearizeRun.h"
#include "MdSuperblockWriter.h"
#include "StripedArray.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;

constexpr std::uint64_t kDataStart = 2048;
constexpr std::uint32_t kChunk = 16;
constexpr std::uint64_t kRows = 12;

// A 1.2 superblock for `slot` of a four-member RAID 5 (left-symmetric) with its data at 2048.
test::MdFixture Member(int slot) {
    test::MdFixture f;
    f.level = 5;
    f.layout = 2;
    f.chunkSectors = kChunk;
    f.raidDisks = 4;
    f.dataOffset = kDataStart;
    f.usedSectors = kRows * kChunk;
    f.dataSize = kRows * kChunk;
    f.devNumber = static_cast<std::uint32_t>(slot);
    f.roles = {0, 1, 2, 3};
    return f;
}

// Overwrites `count` sectors of a member at `sector` with bytes that are no data of the array.
void Garble(const std::string& path, std::uint64_t sector, std::uint64_t count) {
    const std::vector<std::byte> junk = test::PatternBytes(count * 512, 991 + sector);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), static_cast<off_t>(sector * 512)),
              static_cast<ssize_t>(junk.size()));
    ::close(fd);
}

struct LoggedArray {
    test::TempFolder folder;
    std::vector<std::byte> image = test::PatternBytes(kRows * 3 * kChunk * kSectorBytes, 515);
    test::StripedArray array{
        folder, {1, ParityLayout::LeftSymmetric, 4, kChunk, kDataStart}, image};

    // Member 2 (slot 1) lists member sectors 2048+64 (8 sectors: its data in row 4, volume
    // sectors 208 to 215) and 2048+100 (4 sectors: its parity in row 6), both garbled.
    LoggedArray() {
        for (int slot = 0; slot < 4; ++slot) {
            test::MdFixture f = Member(slot);
            if (slot == 1) {
                f.featureMap = 8;
                f.bblogSectors = 8;
                f.bblogOffset = 8; // sectors 16 to 23, inside the room before the data
            }
            test::WriteMdSuperblock(array.MemberPaths()[slot], f);
            if (slot == 1) {
                test::WriteMdBadBlockLog(array.MemberPaths()[slot], f,
                                         {test::MdBadBlockWord({kDataStart + 100, 4}),
                                          test::MdBadBlockWord({kDataStart + 64, 8})});
            }
        }
        Garble(array.MemberPaths()[1], kDataStart + 64, 8);
        Garble(array.MemberPaths()[1], kDataStart + 100, 4);
    }
};

TEST(MdBadBlockLog, ListedSectorsOfACompleteArrayAreRebuiltFromParity) {
    LoggedArray logged;
    const auto& m = logged.array.MemberPaths();
    const std::string out = logged.folder.File("out.img");
    const ProcessResult result =
        RunLinearize({"--from-md", "--fragment-bytes", "0", "-o", out, m[0], m[1], m[2], m[3]});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError,
                         "member 2 (" + m[1] +
                             "): md's bad-block log lists 2 ranges, 12 sectors; read as "
                             "unreadable"))
        << result.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out), logged.image));
}

TEST(MdBadBlockLog, ListedSectorsOfADegradedArrayAreZeroAndListedLost) {
    LoggedArray logged;
    const auto& m = logged.array.MemberPaths();
    const std::string out = logged.folder.File("out.img");
    const std::string list = logged.folder.File("lost.txt");
    const ProcessResult result = RunLinearize(
        {"--from-md", "--fragment-bytes", "0", "--bad-sectors", list, "-o", out, m[0], m[1], m[2]});
    EXPECT_EQ(result.exitStatus, 3) << result.standardError;
    EXPECT_FALSE(test::ReadWholeFile(list).empty());
    // Row 4: member 2's own data there (volume sectors 208 to 215) is lost, as the parity
    // lay on the absent member 4. Row 6: the listed sectors are member 2's parity, which the
    // absent member's data of that row (volume sectors 308 to 311) is rebuilt from: lost too.
    // Nothing else is.
    std::vector<std::byte> expected = logged.image;
    std::fill(expected.begin() + 208 * 512, expected.begin() + 216 * 512, std::byte{0});
    std::fill(expected.begin() + 308 * 512, expected.begin() + 312 * 512, std::byte{0});
    const std::vector<std::byte> got = test::ReadWholeFile(out);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t s = 0; s < got.size() / 512; ++s) {
        EXPECT_EQ(std::memcmp(got.data() + s * 512, expected.data() + s * 512, 512), 0)
            << "volume sector " << s;
    }
}

TEST(MdBadBlockLog, ALogThatDoesNotHoldIsNotUsedAndSaysSo) {
    struct Case {
        const char* name;
        std::uint16_t sectors;
        std::int32_t offset;
        std::vector<std::uint64_t> words;
        const char* said;
    };
    const std::uint64_t memberSectors = kDataStart + kRows * kChunk;
    const std::vector<Case> cases = {
        {"past the member", 8, 0x7fffffff, {}, "lies outside the member"},
        {"before the member", 8, -100, {}, "lies outside the member"},
        {"larger than md keeps", 0xffff, 8, {}, "is no list md keeps"},
        {"an entry past the end",
         8,
         8,
         {test::MdBadBlockWord({kDataStart + 64, 8}),
          test::MdBadBlockWord({std::uint64_t{1} << 40, 1})},
         "lies past the member's end"},
        {"an entry reaching past the end",
         8,
         8,
         {test::MdBadBlockWord({memberSectors - 2, 1023})},
         "reaches past the member's end"},
        {"an entry of no sectors", 8, 8, {test::MdBadBlockWord({kDataStart, 0})}, "no sectors"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const auto image = test::PatternBytes(kRows * 3 * kChunk * kSectorBytes, 516);
        const test::StripedArray array(
            folder, {1, ParityLayout::LeftSymmetric, 4, kChunk, kDataStart}, image);
        for (int slot = 0; slot < 4; ++slot) {
            test::MdFixture f = Member(slot);
            if (slot == 2) {
                f.featureMap = 8;
                f.bblogSectors = c.sectors;
                f.bblogOffset = c.offset;
                if (!c.words.empty()) {
                    test::WriteMdBadBlockLog(array.MemberPaths()[slot], f, c.words);
                }
            }
            test::WriteMdSuperblock(array.MemberPaths()[slot], f);
        }
        const auto& m = array.MemberPaths();
        const std::string out = folder.File("out.img");
        const ProcessResult result =
            RunLinearize({"--from-md", "--fragment-bytes", "0", "-o", out, m[0], m[1], m[2], m[3]});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "member 3 (" + m[2] + "): md's bad-block log"))
            << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, c.said)) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "not used")) << result.standardError;
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out), image));
    }
}

} // namespace
} // namespace orvane
