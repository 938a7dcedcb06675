// raid-linearize's --retry-time: the retry pass on a member with a 2 MiB bad area whose every
// failed read takes 20 ms ends once the member's time is spent, says so, and lists what it did
// not retry as lost in the list and the map; --resume with the disk back retries exactly that
// and ends with the whole image. The option's parsing and its place in --help.

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "LinearizeOptions.h"
#include "LinearizeRun.h"
#include "StripedArray.h"
#include "orvane/output/RescueMap.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;
using test::TempFolder;

test::StripeGeometry Raid0Of2() {
    test::StripeGeometry g;
    g.level = ArrayLevel::Raid0;
    g.raidLevel = 0;
    g.memberCount = 2;
    g.blockSectors = 128;
    return g;
}

// The "start count" lines of a --bad-sectors list.
std::vector<SectorRange> ListedRanges(const std::string& path) {
    std::ifstream in(path);
    std::vector<SectorRange> ranges;
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    while (in >> start >> count)
        ranges.push_back({start, count});
    return ranges;
}

TEST(RetryTime, ASpentMemberLeavesItsRangesLostInTheListAndTheMapForAResume) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    TempFolder folder;
    // Members of 8 MiB; member 2's sectors 4096-8191 (2 MiB) fail, each failed read 20 ms:
    // some 80 s to retry them all, far more than the 1 s given.
    const std::vector<std::byte> image = test::PatternBytes(16u << 20, 5);
    const test::StripedArray array(folder, Raid0Of2(), image);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultBehaviour behaviour;
    behaviour.badDelayMs = 20;
    const test::FaultyMember failing(array.MemberPaths()[1], {{4096, 4096}}, mount, behaviour);
    ASSERT_TRUE(failing.Ready());
    TempFolder out;
    const std::string output = out.File("a.img");
    const std::string list = out.File("lost.txt");
    const std::string map = folder.File("job.map");
    const auto args = [&](const std::string& second) {
        return std::vector<std::string>{"--level",
                                        "0",
                                        "--type",
                                        "hw",
                                        "--fragment-bytes",
                                        "0",
                                        "--map",
                                        map,
                                        "-o",
                                        output,
                                        "--bad-sectors",
                                        list,
                                        "--retry-time",
                                        "1",
                                        array.MemberPaths()[0],
                                        second};
    };

    const ProcessResult first = RunLinearize(args(failing.Path()));
    EXPECT_EQ(first.exitStatus, 3) << first.standardError;
    EXPECT_TRUE(Contains(first.standardError, " still lost (retry time of member 2 ran out)"))
        << first.standardError;
    // What is listed is zeros in the image, and lost in the map; the rest is the array's.
    const std::vector<SectorRange> listed = ListedRanges(list);
    ASSERT_FALSE(listed.empty());
    std::uint64_t listedSectors = 0;
    std::vector<std::byte> expected = image;
    for (const SectorRange& range : listed) {
        listedSectors += range.count;
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(range.start * kSectorBytes),
                    range.count * kSectorBytes, std::byte{0});
    }
    EXPECT_EQ(listedSectors, 4096u) << "every sector of the bad area";
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(output), expected));
    const LoadedMap stopped = ReadRescueMap(map);
    ASSERT_EQ(stopped.error, "");
    EXPECT_EQ(stopped.finishedBytes, stopped.imageBytes);
    std::uint64_t lostBytes = 0;
    for (const MapBlock& block : stopped.blocks) {
        if (block.status != '-')
            continue;
        lostBytes += block.size;
        bool inList = false;
        for (const SectorRange& range : listed)
            inList = inList ||
                     (range.start * kSectorBytes <= block.position &&
                      block.position + block.size <= (range.start + range.count) * kSectorBytes);
        EXPECT_TRUE(inList) << "map block at " << block.position << " lost but not listed";
    }
    EXPECT_EQ(lostBytes, listedSectors * kSectorBytes);

    // The disk back (its image read plainly): the resume retries what the map holds as lost.
    std::vector<std::string> again = args(array.MemberPaths()[1]);
    again.insert(again.begin(), "--resume");
    const ProcessResult resumed = RunLinearize(again);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.standardError;
    EXPECT_TRUE(Contains(resumed.standardError, "retry pass: " + std::to_string(listedSectors) +
                                                    " sectors recovered, 0 still lost"))
        << resumed.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(output), image));
    const LoadedMap done = ReadRescueMap(map);
    ASSERT_EQ(done.error, "");
    for (const MapBlock& block : done.blocks)
        EXPECT_EQ(block.status, '+') << "at byte " << block.position;
}

TEST(RetryTime, TheOptionIsParsedAndStatedInTheHelp) {
    using linearize::ParseCommandLine;
    using linearize::ParsedCommandLine;
    const std::vector<std::string> array = {"--level", "0", "-o", "a.img", "d1", "d2"};
    const auto parse = [&](std::vector<std::string> before) {
        before.insert(before.end(), array.begin(), array.end());
        return ParseCommandLine(before);
    };
    struct Case {
        std::vector<std::string> args;
        bool valid;
        std::int64_t seconds;
        int passes;
    };
    const Case cases[] = {
        {{}, true, 300, 1},
        {{"--retry-time", "20"}, true, 20, 1},
        {{"--retry-time=7", "--retry-passes", "3"}, true, 7, 3},
        // No time: no retry pass, whatever the passes asked.
        {{"--retry-passes", "3", "--retry-time", "0"}, true, 0, 0},
        {{"--retry-time", "-1"}, false, 0, 0},
        {{"--retry-time", "1.5"}, false, 0, 0},
        {{"--retry-time", ""}, false, 0, 0},
        {{"--retry-time", "1000000001"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        if (!c.valid) {
            EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Error);
            EXPECT_TRUE(Contains(parsed.error, "--retry-time")) << parsed.error;
            continue;
        }
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.retrySeconds, c.seconds);
        EXPECT_EQ(parsed.options.retryPasses, c.passes);
    }
    EXPECT_TRUE(Contains(linearize::UsageText(), "--retry-time SECONDS"));
    EXPECT_TRUE(Contains(linearize::UsageText(), "(default 300; 0: no retry pass)"));
}

} // namespace
} // namespace orvane
