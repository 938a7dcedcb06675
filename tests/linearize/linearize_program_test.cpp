// raid-linearize run as a child process, on member images striped from a known image.

#include "FaultyMember.h"
#include "LinearizeRun.h"
#include "LoopDevice.h"
#include "StripedArray.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using test::Contains;
using test::Listing;
using test::ProcessResult;
using test::RunLinearize;
using test::StripedArray;
using test::TempFolder;

// Counts '\n' characters. A single message ending in a newline counts 1, while a message with no
// newline at all counts 0.
std::size_t CountLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Four RAID 5 members (hardware layout, 128-sector blocks) of a 40-row image.
class LinearizeProgram : public ::testing::Test {
protected:
    // 40 rows, enough to span several fragments in the fragment test.
    static constexpr std::size_t kRows = 40;
    // Of four members, one block per row holds parity, so a row holds 3 blocks × 128 sectors × 512
    // bytes, which is 196,608 bytes.
    static constexpr std::size_t kRowBytes = 3 * 128 * 512;

    // Members initialise in declaration order, folder_ then image_ then array_. This lets array_
    // stripe image_ into folder_, and it depends on that order.
    LinearizeProgram()
        : image_(test::PatternBytes(kRows * kRowBytes, 40)),
          array_(folder_, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image_) {}

    std::string Member(int slot) const { return array_.MemberPaths()[slot]; }

    TempFolder folder_;
    std::vector<std::byte> image_;
    StripedArray array_;
};

// Each case must exit 1 with one "raid-linearize: " line and leave the folder listing unchanged.
// The cases include a wrong member count, a bad block size, an unknown option, no -o, too many or
// disallowed "missing" members, a repeated member, and spill folders that are absent or not
// folders.
TEST_F(LinearizeProgram, UsageErrorsExitOneWithOneLineAndCreateNothing) {
    const std::string out = folder_.File("out.img");
    // The plain file is made before the listing is taken, so it is part of "before" and may be
    // used as a bad --spill target.
    test::WriteWholeFile(folder_.File("plain-file"), {});
    const std::vector<std::vector<std::string>> cases = {
        {"--level", "6", "-o", out, Member(0), Member(1), Member(2)},
        {"--block-sectors", "100", "-o", out, Member(0), Member(1), Member(2)},
        {"--bogus", "-o", out, Member(0), Member(1), Member(2)},
        {Member(0), Member(1), Member(2)},
        {"-o", out, Member(0), "missing", "missing"},
        {"--level", "0", "-o", out, Member(0), "missing"},
        {"-o", out, Member(0), Member(1), Member(1)}, // the same member twice
        {"-o", out, "--spill", folder_.File("no-such-folder"), Member(0), Member(1), Member(2)},
        {"-o", out, "--spill", folder_.Path(), "--spill", folder_.File("plain-file"), Member(0),
         Member(1), Member(2)},
        {"-o", "/dev/null", "--spill", folder_.Path(), Member(0), Member(1), Member(2)},
    };
    const auto before = Listing(folder_.Path());
    for (const auto& args : cases) {
        const ProcessResult result = RunLinearize(args);
        EXPECT_EQ(result.exitStatus, 1) << result.standardError;
        EXPECT_TRUE(result.standardError.starts_with("raid-linearize: ")) << result.standardError;
        EXPECT_EQ(CountLines(result.standardError), 1u) << result.standardError;
        EXPECT_EQ(Listing(folder_.Path()), before) << result.standardError;
    }
}

TEST_F(LinearizeProgram, RefusesStandardOutputRedirectedOntoAMember) {
    // $1 -o, $2 -, $3 the first member, $4 the second: standard output appends to it.
    const auto before = test::ReadWholeFile(Member(1));
    const ProcessResult result =
        test::RunProgram({"sh", "-c", "exec \"$0\" \"$@\" >>\"$4\"", RAID_LINEARIZE_PROGRAM, "-o",
                          "-", Member(0), Member(1), Member(2), Member(3)});
    // Exit 2 means the program could not go on. Members are numbered from 1 in messages, so
    // Member(1) is named "member 2".
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("member 2 (" + Member(1) + ")"), std::string::npos)
        << result.standardError;
    // The member must be byte-for-byte unchanged: the refusal comes before anything is appended to
    // it.
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(Member(1)), before));
}

TEST_F(LinearizeProgram, WritesFragmentsThatJoinIntoTheImage) {
    struct Case {
        std::string fragmentBytes;
        std::size_t rowsPerFragment;
    };
    // 1,000,000 bytes: a fragment closes after 6 rows (1,179,648 bytes). 5 rows exactly:
    // 40 rows make 8 full fragments and no empty ninth.
    for (const Case& c : {Case{"1000000", 6}, Case{std::to_string(5 * kRowBytes), 5}}) {
        TempFolder outFolder;
        const std::string out = outFolder.File("array.img");
        const ProcessResult result =
            RunLinearize({"--type", "hw", "--fragment-bytes", c.fragmentBytes, "-o", out, Member(0),
                          Member(1), "missing", Member(3)});
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_NE(result.standardError.find("0 sectors recovered, 0 sectors lost"),
                  std::string::npos)
            << result.standardError;
        // Rounds the count up: 40 rows at 6 per fragment make 7 fragments, and at 5 per fragment
        // they make 8.
        const std::size_t fragments = (kRows + c.rowsPerFragment - 1) / c.rowsPerFragment;
        std::vector<std::string> expectedNames = {"array.img"};
        std::vector<std::byte> joined;
        for (std::size_t f = 0; f < fragments; ++f) {
            char name[32];
            // Fragments after the first are named with a three-digit number, "array.001" onward,
            // while the first keeps the -o name.
            std::snprintf(name, sizeof name, "array.%03zu", f);
            const std::string path = f == 0 ? out : outFolder.File(name);
            if (f > 0) {
                expectedNames.push_back(name);
            }
            const auto bytes = test::ReadWholeFile(path);
            // Only the last fragment may be short: with 6 rows per fragment it holds 40 - 36 = 4
            // rows.
            const std::size_t rows = std::min(c.rowsPerFragment, kRows - f * c.rowsPerFragment);
            EXPECT_EQ(bytes.size(), rows * kRowBytes) << path;
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        std::sort(expectedNames.begin(), expectedNames.end());
        EXPECT_EQ(Listing(outFolder.Path()), expectedNames);
        // Joined in order, the fragments must give the image exactly, with the missing member's
        // blocks rebuilt from parity.
        EXPECT_TRUE(test::SameBytes(joined, image_));
    }
}

// With --quiet, standard error must be empty. Standard output must hold exactly the image, with
// slot 3, the missing member, rebuilt.
TEST_F(LinearizeProgram, WritesOneStreamToStandardOutput) {
    const ProcessResult result = RunLinearize(
        {"--type", "hw", "--quiet", "-o", "-", Member(0), Member(1), Member(2), "missing"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardError, "");
    ASSERT_EQ(result.standardOutput.size(), image_.size());
    EXPECT_TRUE(std::equal(image_.begin(), image_.end(),
                           reinterpret_cast<const std::byte*>(result.standardOutput.data())));
}

TEST_F(LinearizeProgram, CouldNotGoOnExitsTwoAndSaysWhy) {
    { // A member that cannot be opened: nothing is created.
        // The listing is taken before the run so the test can show the failed open creates no
        // output file.
        const auto before = Listing(folder_.Path());
        const ProcessResult result =
            RunLinearize({"--type", "hw", "-o", folder_.File("out.img"), Member(0),
                          folder_.File("gone.img"), Member(2), Member(3)});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.standardError.find("member 2 (" + folder_.File("gone.img") +
                                            "): No such file or directory"),
                  std::string::npos)
            << result.standardError;
        EXPECT_EQ(Listing(folder_.Path()), before);
    }
    { // The output cannot be created.
        const std::string out = folder_.File("no/such/folder/out.img");
        const ProcessResult result =
            RunLinearize({"--type", "hw", "-o", out, Member(0), Member(1), Member(2), Member(3)});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(Contains(result.standardError, "Error creating arrangement file: " + out +
                                                       ": No such file or directory"))
            << result.standardError;
    }
    { // A device that fills up: written as one stream; the message names it and the reason.
        // Every write to /dev/full fails with "No space left on device". Because it is not a
        // regular file it gets a single stream, so the message reports one file kept.
        const ProcessResult result = RunLinearize(
            {"--type", "hw", "-o", "/dev/full", Member(0), Member(1), Member(2), Member(3)});
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(Contains(result.standardError,
                             "Error writing arrangement file: /dev/full: No space left on device"))
            << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "what was written is kept in 1 file(s)"))
            << result.standardError;
    }
}

TEST(LinearizeProgramFaults, LostSectorsExitThreeAndAreListed) {
    // A non-empty string is the reason faulty members cannot be set up here, and the test is
    // skipped with it.
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    // RAID 0 of three members, 128-sector blocks: member 2 sectors 10-13 lie in image block 1
    // (image sectors 138-141), member sector 300 in row 2, block 7 (image sector 940).
    TempFolder folder;
    const auto image = test::PatternBytes(4 * 3 * 128 * 512, 8);
    const StripedArray array(folder, {0, ParityLayout::LeftAsymmetric, 3, 128, 0}, image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // Serves member 2 under the mount folder with unreadable spans of 4 sectors at sector 10 and 1
    // sector at sector 300.
    test::FaultyMember faulty(array.MemberPaths()[1], {{10, 4}, {300, 1}}, mount);
    ASSERT_TRUE(faulty.Ready());
    const std::string list = folder.File("bad.txt");
    const ProcessResult result =
        RunLinearize({"--level", "0", "--type", "hw", "-o", folder.File("out.img"), "--bad-sectors",
                      list, array.MemberPaths()[0], faulty.Path(), array.MemberPaths()[2]});
    EXPECT_EQ(result.exitStatus, 3) << result.standardError;
    const auto listed = test::ReadWholeFile(list);
    // One line per lost span, giving the image sector and the count: 138 with 4 and 940 with 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(listed.data()), listed.size()),
              "138 4\n940 1\n");
    EXPECT_NE(result.standardError.find("member 2 (" + faulty.Path() +
                                        "): cannot read sectors 10-13: Input/output error"),
              std::string::npos)
        << result.standardError;
    // The first pass loses the rest of each failed span; the retry pass brings back all but
    // the bad sectors.
    EXPECT_NE(result.standardError.find(" sectors recovered, 5 sectors lost"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("retry pass: "), std::string::npos) << result.standardError;
    EXPECT_TRUE(test::FileHoldsImageAt(
        folder.File("out.img"),
        [&] {
            // Lost sectors are expected to hold zeros in the output, with every other byte
            // matching the image.
            auto expected = image;
            for (const std::size_t sector : {138, 139, 140, 141, 940})
                std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * 512), 512,
                            std::byte{0});
            return expected;
        }(),
        0));
}

// The retry pass writes what it recovers into a block device output as into a file, at its
// place; a pipe or character device took its bytes once, and is said to get no retry pass.
TEST(LinearizeProgramFaults, TheRetryPassWritesIntoABlockDeviceAndSaysWhyNotIntoAStream) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    // RAID 0 of three members: member 2 sectors 10-13 are image sectors 138-141, member
    // sector 300 is image sector 940; the first pass loses the rest of both spans.
    TempFolder folder;
    // 64 rows make the image larger than in the previous test.
    const auto image = test::PatternBytes(64 * 3 * 128 * 512, 18);
    const StripedArray array(folder, {0, ParityLayout::LeftAsymmetric, 3, 128, 0}, image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultyMember faulty(array.MemberPaths()[1], {{10, 4}, {300, 1}}, mount);
    ASSERT_TRUE(faulty.Ready());
    const auto run = [&](const std::string& output) {
        return RunLinearize({"--level", "0", "--type", "hw", "-o", output, array.MemberPaths()[0],
                             faulty.Path(), array.MemberPaths()[2]});
    };
    auto expected = image;
    for (const std::size_t sector : {138, 139, 140, 141, 940})
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(sector * 512), 512,
                    std::byte{0});

    const std::string disk = folder.File("disk.img");
    // The disk is 4096 bytes longer than the image and filled with 0x5a, so bytes the program
    // never writes keep that value. Only the first image.size() bytes are compared.
    test::WriteWholeFile(disk, std::vector<std::byte>(image.size() + 4096, std::byte{0x5a}));
    {
        const test::LoopDevice device(disk, false, true);
        // With no loop device available, the test is skipped with the reason.
        if (device.Path().empty())
            GTEST_SKIP() << device.Error();
        const ProcessResult result = run(device.Path());
        EXPECT_EQ(result.exitStatus, 3) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, "retry pass: "));
        EXPECT_TRUE(Contains(result.standardError, " sectors recovered, 5 sectors lost"))
            << result.standardError;
    }
    // The disk file is read only after the device's scope has ended.
    const std::vector<std::byte> held = test::ReadWholeFile(disk);
    EXPECT_TRUE(test::SameBytes(held.data(), expected.data(), expected.size()))
        << "the device does not hold the image with only the bad sectors lost";

    // /dev/null is a character device, so the run still loses the sectors and exits 3. It states
    // why no retry pass runs and never starts one.
    const ProcessResult stream = run("/dev/null");
    EXPECT_EQ(stream.exitStatus, 3) << stream.standardError;
    EXPECT_TRUE(Contains(stream.standardError,
                         "no retry pass: /dev/null is a pipe or character device, where written "
                         "bytes cannot be replaced; the lost sectors stay zeros"))
        << stream.standardError;
    EXPECT_FALSE(Contains(stream.standardError, "retry pass: reading")) << stream.standardError;
}

// A member that answers "No such device" part way: the complete RAID 5 goes on without it
// and names it; RAID 0 cannot, stops with 2 and says how far the image got.
TEST(LinearizeProgramFaults, AMemberThatLeavesIsNamed) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    for (const int level : {5, 0}) {
        SCOPED_TRACE("RAID " + std::to_string(level));
        TempFolder folder;
        // Three RAID 5 members leave 2 data blocks per row, while RAID 0 uses all 3.
        const int perRow = level == 5 ? 2 : 3;
        const auto image = test::PatternBytes(64 * perRow * 128 * 512, 9);
        const StripedArray array(
            folder, {level == 5 ? 1 : 0, ParityLayout::LeftAsymmetric, 3, 128, 0}, image);
        const std::string mount = folder.File("mount");
        ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
        test::FaultBehaviour behaviour;
        behaviour.goneAfterReads = 2;
        test::FaultyMember leaving(array.MemberPaths()[1], {}, mount, behaviour);
        ASSERT_TRUE(leaving.Ready());
        const std::string output = folder.File("out.img");
        const ProcessResult result =
            RunLinearize({"--level", std::to_string(level), "--type", "hw", "-o", output,
                          array.MemberPaths()[0], leaving.Path(), array.MemberPaths()[2]});
        const std::string named = "member 2 (" + leaving.Path() + ")";
        if (level == 5) {
            // With a complete RAID 5, member 2's blocks are rebuilt from the other two, so the
            // image comes out exact. Exit stays 0, with a warning and a closing note naming the
            // member.
            EXPECT_EQ(result.exitStatus, 0) << result.standardError;
            EXPECT_TRUE(test::ReadWholeFile(output) == image);
            EXPECT_NE(result.standardError.find("warning: " + named + " is gone (No such device)"),
                      std::string::npos)
                << result.standardError;
            EXPECT_NE(result.standardError.find(named + " was gone (No such device)"),
                      std::string::npos)
                << result.standardError;
            continue;
        }
        // RAID 0 has no redundancy, so losing member 2 stops the run with 2. What was written must
        // still match the image from byte 0 and be shorter than the image.
        EXPECT_EQ(result.exitStatus, 2) << result.standardError;
        EXPECT_NE(result.standardError.find("stopped: " + named + " is gone: No such device"),
                  std::string::npos)
            << result.standardError;
        EXPECT_NE(result.standardError.find("the image is complete up to byte "), std::string::npos)
            << result.standardError;
        const auto written = test::ReadWholeFile(output);
        EXPECT_LT(written.size(), image.size());
        EXPECT_TRUE(test::FileHoldsImageAt(output, image, 0));
    }
}

} // namespace
} // namespace orvane
