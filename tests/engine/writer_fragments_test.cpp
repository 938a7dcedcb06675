// Fragment boundaries, fragment names and the free-space rule of the arrangement writer.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "flow/PromptedDestination.h"
#include "orvane/output/ArrangementWriter.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::ScriptedPrompts;
using test::TempFolder;

// Each call reports 2^40 bytes free, so the free-space rule never stops a fragment; when a counter
// is given, every query increments it so a test can check how often the writer asks.
FreeSpaceQuery Plenty(int* queries = nullptr) {
    return [queries](const std::string&) -> std::optional<std::int64_t> {
        if (queries)
            ++*queries;
        return std::int64_t{1} << 40;
    };
}

// One walk of rows, each of chunksPerRow chunks of chunkBytes bytes, against threshold;
// fragmentSizes lists every file expected, in order, so its length is also the expected count of
// fragments.
struct BoundaryCase {
    const char* name;
    int rows;
    int chunksPerRow;
    std::size_t chunkBytes;
    std::int64_t threshold;
    std::vector<std::uint64_t> fragmentSizes; // ARRAY.IMG, ARRAY.001, ...
};

void PrintTo(const BoundaryCase& c, std::ostream* os) {
    *os << c.name;
}

class FragmentBoundaries : public ::testing::TestWithParam<BoundaryCase> {};

// A fragment closes at the top of the first row at which it holds threshold bytes or more:
// never inside a row, and never with an empty fragment after the last row.
TEST_P(FragmentBoundaries, SplitsOnlyAtRowTopsOnceTheThresholdIsReached) {
    // Worked case "FirstRowEndPastThreshold": rows hold 24,576 bytes, and two rows make 49,152,
    // still under 50,000. The third row reaches 73,728, so the fragment closes at the top of row
    // four. Rows four and five then fill ARRAY.001 with 49,152 bytes.
    const BoundaryCase& c = GetParam();
    TempFolder dir;
    ArrangementJob job;
    job.outputPath = dir.File("ARRAY.IMG");
    job.outputName = "ARRAY.IMG";
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    PromptedDestination destination(prompts);
    // The count of free-space queries is checked at the end against the count of fragments minus
    // one, so the first fragment is opened without a query.
    int freeSpaceQueries = 0;
    WriterSettings settings;
    settings.fragmentThreshold = c.threshold;
    settings.freeSpace = Plenty(&freeSpaceQueries);
    ArrangementWriter writer(job, destination, settings);

    ASSERT_TRUE(writer.OpenFirstFragment());
    const test::FakeWalkResult result =
        test::RunFakeWalk(writer, c.rows, c.chunksPerRow, c.chunkBytes);
    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    EXPECT_TRUE(prompts.log.empty());

    // Builds ARRAY.IMG, ARRAY.001 and so on, one name more than there are expected fragments; that
    // extra name is only checked to be absent.
    std::vector<std::string> names = {"ARRAY.IMG"};
    for (std::size_t k = 1; k <= c.fragmentSizes.size(); ++k) {
        char number[8];
        std::snprintf(number, sizeof number, "%03zu", k);
        names.push_back(std::string("ARRAY.") + number);
    }
    // Each fragment must hold the stream starting where the previous one ended, so offset carries
    // the running image position; for three fragments of 49,152, 49,152 and 24,576 bytes the
    // starts are 0, 49,152 and 98,304.
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < c.fragmentSizes.size(); ++k) {
        const std::string path = dir.File(names[k]);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), c.fragmentSizes[k]) << path;
        EXPECT_TRUE(test::FileHoldsStream(path, offset)) << path;
        offset += c.fragmentSizes[k];
    }
    EXPECT_EQ(offset, result.bytesAccepted);
    EXPECT_FALSE(std::filesystem::exists(dir.File(names[c.fragmentSizes.size()])))
        << "no fragment after the last row";
    // The writer advances the job's fragment number as it opens files, so after three fragments it
    // reads 3; "NoRowsEmptyFirstFile" leaves it at 1 with ARRAY.IMG of 0 bytes.
    EXPECT_EQ(job.fragmentNumber, c.fragmentSizes.size());
    EXPECT_EQ(freeSpaceQueries, static_cast<int>(c.fragmentSizes.size()) - 1);
}

// Rows of 3 x 8192 = 24,576 bytes unless stated.
INSTANTIATE_TEST_SUITE_P(
    Writer, FragmentBoundaries,
    ::testing::Values(
        BoundaryCase{"BelowThresholdOneFile", 3, 3, 8192, 100'000, {73'728}},
        BoundaryCase{
            "ExactMultipleSwitchesBeforeNextRow", 5, 3, 8192, 49'152, {49'152, 49'152, 24'576}},
        BoundaryCase{
            "LastRowReachingThresholdLeavesNoEmptyFragment", 4, 3, 8192, 49'152, {49'152, 49'152}},
        BoundaryCase{"FirstRowEndPastThreshold", 5, 3, 8192, 50'000, {73'728, 49'152}},
        BoundaryCase{"SmallBlocksOf4096", 7, 2, 4096, 16'384, {16'384, 16'384, 16'384, 8'192}},
        BoundaryCase{"OneRowPerFragment", 3, 1, 8192, 1, {8'192, 8'192, 8'192}},
        BoundaryCase{"NoRowsEmptyFirstFile", 0, 3, 8192, 49'152, {0}},
        BoundaryCase{"SpansTheOneMiBBuffer", 300, 2, 8192, 3'000'000, {3'014'656, 1'900'544}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArrangementWriter, DefaultsAreTheProductFragmentSizeAndFloor) {
    const WriterSettings defaults;
    EXPECT_EQ(defaults.fragmentThreshold, 688'128'000);
    EXPECT_EQ(defaults.minFreeMiB, 680);
    // Threshold rounded up to whole MiB plus 23: the product's pair, and others.
    EXPECT_EQ(WriterSettings::ForFragmentBytes(688'128'000).minFreeMiB, 680);
    EXPECT_EQ(WriterSettings::ForFragmentBytes(688'128'000).fragmentThreshold, 688'128'000);
    EXPECT_EQ(WriterSettings::ForFragmentBytes(kMiB).minFreeMiB, 24);
    EXPECT_EQ(WriterSettings::ForFragmentBytes(kMiB + 1).minFreeMiB, 25);
}

// "Free bytes / 1 MiB, truncated, at least the floor", asked about the folder of the path.
// (Rows of these jobs are small: the floor of 680 MiB holds a fragment and a row.)
TEST(ArrangementWriter, RoomForAFragmentNeedsAtLeast680WholeMiB) {
    struct Case {
        std::optional<std::int64_t> freeBytes;
        bool room;
    };
    // Free bytes are truncated to whole MiB before the comparison: 681 MiB minus one byte
    // truncates to 680 and has room, while 680 MiB minus one byte truncates to 679 and has none. A
    // failed query (nullopt) counts as no room.
    const Case cases[] = {
        {680 * kMiB, true},
        {680 * kMiB - 1, false},
        {679 * kMiB, false},
        {681 * kMiB - 1, true},
        {0, false},
        {std::nullopt, false},
        {std::int64_t{1} << 50, true},
    };
    for (const Case& c : cases) {
        std::string askedFolder;
        ArrangementJob job;
        job.outputPath = "/srv/images/ARRAY.IMG";
        ScriptedPrompts prompts;
        PromptedDestination destination(prompts);
        WriterSettings settings;
        // Records the folder the writer asks about, which must be the parent of outputPath rather
        // than the path itself.
        settings.freeSpace = [&](const std::string& folder) {
            askedFolder = folder;
            return c.freeBytes;
        };
        ArrangementWriter writer(job, destination, settings);
        // value_or(-1) lets the failure message show the nullopt case as -1.
        EXPECT_EQ(writer.HasRoomForFragment(), c.room) << c.freeBytes.value_or(-1);
        EXPECT_EQ(askedFolder, "/srv/images");
    }
}

// A fragment runs to the end of the row that reaches the threshold, so a folder must hold a
// fragment and one row: with 32 members of 1 MiB blocks (rows of 31 MiB) the default
// fragment needs 688 MiB, not 680.
TEST(ArrangementWriter, TheFloorMakesRoomForAFragmentAndOneRow) {
    struct Case {
        const char* name;
        std::uint16_t raidLevel;
        std::uint16_t members;
        std::uint32_t blockSectors;
        std::int64_t floorMiB;
    };
    // 2048 sectors of 512 bytes make 1 MiB blocks. raidLevel 1 adds a row of members minus one
    // blocks and raidLevel 0 adds a row of all members, and the sum is rounded up. When that sum
    // falls under the threshold floor, as with 673, the floor of 680 stays.
    const Case cases[] = {
        {"no geometry", 0, 0, 0, 680},
        {"four members, 64 KiB blocks", 1, 4, 128, 680},
        {"32 members, 1 MiB blocks, RAID 5", 1, 32, 2048, 688}, // 656.25 + 31 -> 688
        {"32 members, 1 MiB blocks, RAID 0", 0, 32, 2048, 689}, // 656.25 + 32 -> 689
        {"two members, 8 MiB blocks", 0, 2, 16384, 680},        // 656.25 + 16 -> 673
    };
    for (const Case& c : cases) {
        ArrangementJob job;
        job.raidLevel = c.raidLevel;
        job.memberCount = c.members;
        job.blockSectors = c.blockSectors;
        ScriptedPrompts prompts;
        PromptedDestination destination(prompts);
        // No settings are passed, so the default threshold and floor apply.
        const ArrangementWriter writer(job, destination);
        EXPECT_EQ(writer.FreeSpace().MinFreeMiB(), c.floorMiB) << c.name;
    }
    // A fragment of 1 MiB with 31 MiB rows: 32 MiB, above its own floor of 1 + 23.
    ArrangementJob job;
    job.raidLevel = 1;
    job.memberCount = 32;
    job.blockSectors = 2048;
    ScriptedPrompts prompts;
    PromptedDestination destination(prompts);
    const ArrangementWriter writer(job, destination, WriterSettings::ForFragmentBytes(kMiB));
    EXPECT_EQ(writer.FreeSpace().MinFreeMiB(), 32);
}

// Queries the real file system: an existing folder yields a positive count, and a path that does
// not exist yields no value.
TEST(ArrangementWriter, FreeSpaceOfARealFolderIsAvailableToTheCaller) {
    TempFolder dir;
    const std::optional<std::int64_t> bytes = FreeBytesAvailable(dir.Path());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0);
    EXPECT_FALSE(FreeBytesAvailable(dir.File("missing")).has_value());
}

// Every fragment name is the stem plus the number, at least three digits: past 999 the
// numbers simply go on (.1000, .1001), so names never repeat and never grow a character per
// fragment.
TEST(ArrangementWriter, FragmentNamesAreAStemAndTheNumber) {
    struct Case {
        const char* first;
        FragmentNaming naming;
        std::uint32_t number;
        const char* name;
    };
    constexpr auto kWindow = FragmentNaming::LastThreeCharacters;
    constexpr auto kCommandLine = FragmentNaming::LastExtension;
    // LastThreeCharacters replaces the final three characters, so "A.BIMG" gives "A.B001".
    // LastExtension drops what follows the last dot and keeps a leading dot as part of the name,
    // so "a.tar.gz" gives "a.tar.002", "a." gives "a.001" and ".hidden" gives ".hidden.001".
    const Case cases[] = {
        {"ARRAY.IMG", kWindow, 1, "ARRAY.001"},
        {"ARRAY.IMG", kWindow, 9, "ARRAY.009"},
        {"ARRAY.IMG", kWindow, 10, "ARRAY.010"},
        {"ARRAY.IMG", kWindow, 999, "ARRAY.999"},
        {"ARRAY.IMG", kWindow, 1000, "ARRAY.1000"},
        {"ARRAY.IMG", kWindow, 1001, "ARRAY.1001"},
        {"ARRAY.IMG", kWindow, 123456, "ARRAY.123456"},
        {"A.BIMG", kWindow, 1, "A.B001"},
        {"array.img", kCommandLine, 1, "array.001"},
        {"a", kCommandLine, 1, "a.001"},
        {"y.001", kCommandLine, 1, "y.001"}, // the output's own name: refused by the caller
        {"a.tar.gz", kCommandLine, 2, "a.tar.002"},
        {".hidden", kCommandLine, 1, ".hidden.001"},
        {"a.", kCommandLine, 1, "a.001"},
        {"disk.image.raw", kCommandLine, 1000, "disk.image.1000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FragmentFileName(FragmentStem(c.first, c.naming), c.number), c.name) << c.first;
}

// After a change of folder the numbering goes on there, under the first fragment's stem.
TEST(ArrangementWriter, FragmentNumbersGoOnInAnotherFolder) {
    TempFolder dir;
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    ArrangementJob job;
    job.outputPath = dir.File("a/ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    // Ok and folder b are the scripted answers the writer gets once folder a reports no room for
    // ARRAY.002.
    prompts.answers = {PromptAnswer::Ok};
    prompts.folderAnswers = {dir.File("b")};
    PromptedDestination destination(prompts);
    WriterSettings settings;
    settings.fragmentThreshold = 8192;
    settings.minFreeMiB = 1;
    int queries = 0; // room for ARRAY.001 in a, none for ARRAY.002
    settings.freeSpace = [&](const std::string& folder) -> std::optional<std::int64_t> {
        // The && is evaluated first, so only queries about folder a advance the counter. The first
        // query about a gets 1 MiB, which meets minFreeMiB of 1, and every later query about a
        // gets 0.
        return folder == dir.File("a") && ++queries > 1 ? 0 : kMiB;
    };
    ArrangementWriter writer(job, destination, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());
    EXPECT_EQ(test::RunFakeWalk(writer, 4, 1, 8192).end, FakeWalkEnd::Completed);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.001"), 8192));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("b/ARRAY.002"), 16384));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("b/ARRAY.003"), 24576));
    // Four fragments of one 8,192-byte row each: ARRAY.IMG, a/ARRAY.001, b/ARRAY.002 and
    // b/ARRAY.003. The last of these starts at image offset 3 × 8192 = 24,576.
    ASSERT_EQ(writer.Fragments().size(), 4u);
    EXPECT_EQ(writer.Fragments()[3].path, dir.File("b/ARRAY.003"));
    EXPECT_EQ(writer.Fragments()[3].imageOffset, 24576);
    EXPECT_EQ(writer.Fragments()[3].bytesWritten, 8192);
}

TEST(ArrangementWriter, AWriterDestroyedWithoutFinishKeepsWhatItWasGiven) {
    TempFolder dir;
    ArrangementJob job;
    job.outputPath = dir.File("ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    PromptedDestination destination(prompts);
    const std::vector<std::byte> bytes = test::StreamBytes(0, 8192); // outlives the writer
    {
        // The writer is destroyed at the end of this block without Finish, yet the 8,192 bytes it
        // buffered must still be on disk when the size is checked below.
        ArrangementWriter writer(job, destination);
        ASSERT_TRUE(writer.OpenFirstFragment());
        ASSERT_TRUE(writer.BeginRow());
        ASSERT_TRUE(writer.WriteChunk(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(std::filesystem::file_size(job.outputPath), 8192u);
    EXPECT_TRUE(test::FileHoldsStream(job.outputPath, 0));
}

TEST(ArrangementWriter, NothingIsWrittenWithoutAnOpenFragment) {
    TempFolder dir;
    ArrangementJob job;
    // The folder "missing" does not exist, so creating the first fragment fails with the system's
    // reason.
    job.outputPath = dir.File("missing/ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination);

    ASSERT_FALSE(writer.OpenFirstFragment());
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(writer.FirstProblem().Text("\n\n"), "Error creating arrangement file\n\n" +
                                                      job.outputPath +
                                                      "\n\nNo such file or directory");
    // Once the first fragment has failed, BeginRow and WriteChunk return false and Finish shows no
    // box; the message is left in FirstProblem for the caller.
    const std::byte chunk[16] = {};
    EXPECT_FALSE(writer.BeginRow());
    EXPECT_FALSE(writer.WriteChunk(chunk, sizeof chunk));
    writer.Finish();
    EXPECT_TRUE(prompts.log.empty()) << "the caller reports a first fragment that failed";
}

} // namespace
} // namespace orvane
