// Fragment boundaries, fragment names and the free-space rule of the arrangement writer.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "engine/ArrangementWriter.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::ScriptedPrompts;
using test::TempFolder;

FreeSpaceQuery Plenty(int* queries = nullptr) {
    return [queries](const std::string&) -> std::optional<std::int64_t> {
        if (queries)
            ++*queries;
        return std::int64_t{1} << 40;
    };
}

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
    const BoundaryCase& c = GetParam();
    TempFolder dir;
    ArrangementJob job;
    job.outputPath = dir.File("ARRAY.IMG");
    job.outputName = "ARRAY.IMG";
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    int freeSpaceQueries = 0;
    ArrangementWriter writer(job, prompts, {c.threshold, kMinFreeMiB, Plenty(&freeSpaceQueries)});

    ASSERT_TRUE(writer.OpenFirstFragment());
    const test::FakeWalkResult result =
        test::RunFakeWalk(writer, c.rows, c.chunksPerRow, c.chunkBytes);
    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    EXPECT_TRUE(prompts.log.empty());

    std::vector<std::string> names = {"ARRAY.IMG"};
    for (std::size_t k = 1; k <= c.fragmentSizes.size(); ++k) {
        char number[8];
        std::snprintf(number, sizeof number, "%03zu", k);
        names.push_back(std::string("ARRAY.") + number);
    }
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
TEST(ArrangementWriter, RoomForAFragmentNeedsAtLeast680WholeMiB) {
    struct Case {
        std::optional<std::int64_t> freeBytes;
        bool room;
    };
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
        WriterSettings settings;
        settings.freeSpace = [&](const std::string& folder) {
            askedFolder = folder;
            return c.freeBytes;
        };
        ArrangementWriter writer(job, prompts, settings);
        EXPECT_EQ(writer.HasRoomForFragment(), c.room) << c.freeBytes.value_or(-1);
        EXPECT_EQ(askedFolder, "/srv/images/");
    }
    EXPECT_EQ(FolderOf("/ARRAY.IMG"), "/");
    EXPECT_EQ(FolderOf("ARRAY.IMG"), ".");
}

TEST(ArrangementWriter, FreeSpaceOfARealFolderIsAvailableToTheCaller) {
    TempFolder dir;
    const std::optional<std::int64_t> bytes = FreeBytesAvailable(dir.Path());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_GT(*bytes, 0);
    EXPECT_FALSE(FreeBytesAvailable(dir.File("missing")).has_value());
}

// Each name drops the last three characters of the previous one, so from fragment 1000 on
// names grow instead of wrapping onto an earlier fragment.
TEST(ArrangementWriter, FragmentNamesCarryAtLeastThreeDigits) {
    struct Case {
        std::uint32_t number;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {1, "/o/ARRAY.IMG", "/o/ARRAY.001"},
        {9, "/o/ARRAY.008", "/o/ARRAY.009"},
        {10, "/o/ARRAY.009", "/o/ARRAY.010"},
        {999, "/o/ARRAY.998", "/o/ARRAY.999"},
        {1000, "/o/ARRAY.999", "/o/ARRAY.1000"},
        {1001, "/o/ARRAY.1000", "/o/ARRAY.11001"},
        {1002, "/o/ARRAY.11001", "/o/ARRAY.111002"},
        {2, "/more/ARRAY.IMG", "/more/ARRAY.002"}, // after a change of folder
    };
    for (const Case& c : cases) {
        ArrangementJob job;
        job.outputPath = c.before;
        job.fragmentNumber = c.number;
        ScriptedPrompts prompts;
        ArrangementWriter writer(job, prompts);
        writer.NextFragmentName();
        EXPECT_EQ(job.outputPath, c.after);
        EXPECT_EQ(job.fragmentNumber, c.number + 1);
    }
}

TEST(ArrangementWriter, AWriterDestroyedWithoutFinishKeepsWhatItWasGiven) {
    TempFolder dir;
    ArrangementJob job;
    job.outputPath = dir.File("ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    const std::vector<std::byte> bytes = test::StreamBytes(0, 8192); // outlives the writer
    {
        ArrangementWriter writer(job, prompts);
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
    job.outputPath = dir.File("missing/ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    ArrangementWriter writer(job, prompts);

    ASSERT_FALSE(writer.OpenFirstFragment());
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(writer.CreateErrorText(), "Error creating arrangement file\n\n" + job.outputPath +
                                            "\n\nNo such file or directory");
    const std::byte chunk[16] = {};
    EXPECT_FALSE(writer.BeginRow());
    EXPECT_FALSE(writer.WriteChunk(chunk, sizeof chunk));
    writer.Finish();
    EXPECT_TRUE(prompts.log.empty()) << "the caller reports a first fragment that failed";
}

} // namespace
} // namespace orvane
