// raid-linearize on the array kinds beyond RAID 0 and RAID 5, run as a child process: the
// geometry options, md metadata, and a member that ends early.

#include "FaultyMember.h"
#include "LinearizeRun.h"
#include "MdSuperblockWriter.h"
#include "StripedArray.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;
using test::StripeGeometry;

// Builds a geometry from the aggregate fields and then sets the level, which the aggregate
// initialiser does not take.
StripeGeometry Kind(ArrayLevel level, ParityLayout layout, int members, std::uint32_t block,
                    std::uint64_t dataStart) {
    StripeGeometry g{1, layout, members, block, dataStart};
    g.level = level;
    return g;
}

// Member paths go last, after every option.
std::vector<std::string> WithArgs(std::vector<std::string> args,
                                  const std::vector<std::string>& members) {
    args.insert(args.end(), members.begin(), members.end());
    return args;
}

TEST(LinearizeArrays, EveryKindFromItsOptions) {
    struct Case {
        StripeGeometry geometry;
        std::vector<std::string> options;
        std::vector<int> absent;
    };
    // The fields set after Kind give each case its own layout. The RAID 10 layout keeps two near
    // copies. The linear array's members hold 300, 77 and 1000 sectors. The mixed RAID 5 has a
    // separate data start for each member.
    StripeGeometry near = Kind(ArrayLevel::Raid10, ParityLayout::LeftSymmetric, 4, 16, 2048);
    near.nearCopies = 2;
    StripeGeometry span = Kind(ArrayLevel::Linear, ParityLayout::LeftSymmetric, 3, 128, 0);
    span.spanSectors = {300, 77, 1000};
    StripeGeometry mixed = Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 4, 16, 0);
    mixed.dataStarts = {2048, 0, 63, 264192};
    // Absent slots are within what each layout can rebuild. RAID 6 loses two members. n2 loses
    // slots 0 and 3. RAID 5 loses one member.
    const Case cases[] = {
        {Kind(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 6, 64, 2048),
         {"--level", "6", "--layout", "left-symmetric", "--block-sectors", "64", "--data-start",
          "2048"},
         {1, 4}},
        {Kind(ArrayLevel::Raid6, ParityLayout::RightAsymmetric6, 5, 16, 0),
         {"--level", "6", "--type", "hw", "--layout", "right-asymmetric-6", "--block-sectors",
          "16"},
         {}},
        {near,
         {"--level", "10", "--layout", "n2", "--block-sectors", "16", "--data-start", "2048"},
         {0, 3}},
        {span, {"--level", "linear", "--data-start", "0"}, {}},
        {mixed, {"--block-sectors", "16", "--data-start", "2048,0,63,264192"}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Describe(c.geometry));
        test::TempFolder folder;
        // A linear array holds the sum of its spans, 300 + 77 + 1000 = 1377 sectors. The other
        // kinds hold nine full rows of data.
        const auto image =
            test::PatternBytes(test::LevelOf(c.geometry) == ArrayLevel::Linear
                                   ? 1377 * kSectorBytes
                                   : 9 * test::RowDataSectors(c.geometry) * kSectorBytes,
                               11);
        const test::StripedArray array(folder, c.geometry, image);
        std::vector<std::string> members = array.MemberPaths();
        for (int slot : c.absent) {
            // A member given as "missing" is treated as absent, and its data must come from parity
            // or from the other copy.
            members[slot] = "missing";
        }
        const std::string out = folder.File("out.img");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--fragment-bytes", "0", "-o", out});
        const ProcessResult result = RunLinearize(WithArgs(args, members));
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out), array.Image()));
    }
}

TEST(LinearizeArrays, AMemberThatEndsEarlyIsListedAndExitsThree) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    // Member 2 answers end-of-file from sector 700 on though its size says more. Complete:
    // its data is rebuilt from parity; with member 4 missing, it is lost and listed.
    test::TempFolder folder;
    // 20 rows of 3 data blocks of 64 sectors each, over 4 members.
    const auto image = test::PatternBytes(20 * 3 * 64 * kSectorBytes, 3);
    const test::StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 4, 64, 0}, image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // The second member path, index 1, is replaced by a mount that reports end of file from sector
    // 700 on. Messages call it member 2.
    test::FaultyMember early(array.MemberPaths()[1], {}, mount, 700);
    ASSERT_TRUE(early.Ready());
    const std::vector<std::string> members = {array.MemberPaths()[0], early.Path(),
                                              array.MemberPaths()[2], array.MemberPaths()[3]};
    const std::string out = folder.File("out.img");
    const std::string list = folder.File("lost.txt");
    {
        const ProcessResult result = RunLinearize(
            WithArgs({"--type", "hw", "--block-sectors", "64", "--fragment-bytes", "0", "-o", out},
                     members));
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "ends early")) << result.standardError;
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out), array.Image()));
    }
    {
        // With the fourth member also missing, the early member's data past sector 700 cannot be
        // rebuilt. The run exits 3, names the member and writes the lost sectors to the list.
        std::vector<std::string> degraded = members;
        degraded[3] = "missing";
        const ProcessResult result =
            RunLinearize(WithArgs({"--type", "hw", "--block-sectors", "64", "--fragment-bytes", "0",
                                   "--bad-sectors", list, "-o", out},
                                  degraded));
        EXPECT_EQ(result.exitStatus, 3) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "member 2 (" + early.Path() + ")"))
            << result.standardError;
        EXPECT_FALSE(test::ReadWholeFile(list).empty());
    }
}

TEST(LinearizeArrays, FromMdTakesTheGeometryFromTheSuperblocks) {
    test::TempFolder folder;
    const StripeGeometry geometry =
        Kind(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5, 16, 2048);
    const auto image = test::PatternBytes(11 * 3 * 16 * kSectorBytes, 8);
    const test::StripedArray array(folder, geometry, image);
    // Each member gets a superblock for RAID 6 with 5 disks, 16-sector chunks, a data offset of
    // 2048 and 176 used sectors. The member in slot 1 has an older event count.
    for (int slot = 0; slot < 5; ++slot) {
        test::MdFixture f;
        f.level = 6;
        f.layout = 2;
        f.chunkSectors = 16;
        f.raidDisks = 5;
        f.dataOffset = 2048;
        f.usedSectors = 11 * 16;
        f.dataSize = 11 * 16;
        f.events = slot == 1 ? 40 : 41; // member in slot 2 is stale
        f.devNumber = static_cast<std::uint32_t>(slot);
        f.roles = {0, 1, 2, 3, 4};
        test::WriteMdSuperblock(array.MemberPaths()[slot], f);
    }
    const auto& m = array.MemberPaths();
    const std::string out = folder.File("out.img");
    // The members are passed out of order. The superblocks give each member its role, and the
    // stale member is reported and its data rebuilt, so the output still equals the image.
    const ProcessResult result = RunLinearize(
        {"--from-md", "--quiet", "--fragment-bytes", "0", "-o", out, m[3], m[1], m[4], m[0], m[2]});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "(" + m[1] + ") is stale")) << result.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(out), array.Image()));

    // --from-md together with --level is refused with status 1.
    const ProcessResult refused =
        RunLinearize({"--from-md", "--level", "6", "-o", out, m[0], m[1], m[2], m[3], m[4]});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_TRUE(Contains(refused.standardError, "leave out --level")) << refused.standardError;
}

TEST(LinearizeArrays, ADataStartPastAMembersEndIsRefusedBeforeAnythingIsCreated) {
    test::TempFolder folder;
    const auto image = test::PatternBytes(4 * 2 * 16 * kSectorBytes, 9);
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 16, 0}, image);
    const std::string out = folder.File("out.img");
    // The third data start, 100000 sectors, is beyond that member's end. The run exits 2, names
    // the member counted from 1, and creates no output file.
    const ProcessResult result = RunLinearize(WithArgs(
        {"--block-sectors", "16", "--data-start", "0,0,100000", "-o", out}, array.MemberPaths()));
    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "member 3 (" + array.MemberPaths()[2] + ")"))
        << result.standardError;
    EXPECT_FALSE(std::filesystem::exists(out));
}

} // namespace
} // namespace orvane
