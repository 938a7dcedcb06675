// The arrangement writer's re-prompt loop when a destination fills, with free-space figures
// set per folder.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "flow/PromptedDestination.h"
#include "orvane/output/ArrangementWriter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::ScriptedPrompts;
using test::TempFolder;

constexpr const char* kQuestion =
    "box: There is not enough space left in the destination, choose different path";
constexpr const char* kPick = "pick: Select|Select folder to create next file...|";

// Three folders a, b, c of a temporary folder; rows of 2 x 8192 bytes, fragments of 2 rows,
// a floor of 1 MiB, and free space looked up by folder ("<dir>/a/" and so on).
class WriterReprompt : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c"})
            std::filesystem::create_directory(dir.File(name));
        job.outputPath = dir.File("a/ARRAY.IMG");
        job.outputName = "ARRAY.IMG";
        job.fragmentNumber = 1;
        settings.fragmentThreshold = 2 * 16'384;
        settings.minFreeMiB = 1;
        settings.freeSpace = [this](const std::string& folder) -> std::optional<std::int64_t> {
            const auto it = freeBytes.find(folder);
            if (it == freeBytes.end())
                return std::nullopt;
            return it->second;
        };
    }

    TempFolder dir;
    ArrangementJob job;
    ScriptedPrompts prompts;
    WriterSettings settings;
    std::map<std::string, std::int64_t> freeBytes;
};

// Full destination: the question, a cancelled picker (asked again), a folder still short of
// space (asked again), then a folder with room; the numbering goes on there.
TEST_F(WriterReprompt, AsksUntilAFolderWithRoomIsPicked) {
    freeBytes[dir.File("a")] = kMiB - 1;
    freeBytes[dir.File("b")] = 1;
    freeBytes[dir.File("c")] = kMiB;
    prompts.answers = {PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok};
    prompts.folderAnswers = {std::nullopt, dir.File("b"), dir.File("c/")};

    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());
    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    const std::vector<std::string> expected = {kQuestion, kPick,     kQuestion,
                                               kPick,     kQuestion, kPick};
    EXPECT_EQ(prompts.log, expected);
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Question);
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::OkCancel);
    EXPECT_FALSE(prompts.messages[0].application);

    // a/ARRAY.IMG: rows 1-2; c/ARRAY.001: rows 3-4 (c has room for the next switch); then
    // c/ARRAY.002: row 5. Nothing landed in b.
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.IMG"), 0));
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.IMG")), 32'768u);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.001"), 32'768));
    EXPECT_EQ(std::filesystem::file_size(dir.File("c/ARRAY.001")), 32'768u);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.002"), 65'536));
    EXPECT_EQ(std::filesystem::file_size(dir.File("c/ARRAY.002")), 16'384u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("b")));
    EXPECT_EQ(job.outputPath, dir.File("c/ARRAY.002"));
    EXPECT_EQ(job.fragmentNumber, 3u);
}

// Cancel ends the walk between rows with every fragment so far complete and closed.
TEST_F(WriterReprompt, CancelEndsTheWalkWithTheFragmentsWrittenSoFar) {
    int queries = 0; // room at the first switch, full at the second
    settings.freeSpace = [&queries](const std::string&) -> std::optional<std::int64_t> {
        return ++queries == 1 ? kMiB : 0;
    };
    prompts.answers = {PromptAnswer::Cancel};
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 8, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Declined);
    EXPECT_EQ(result.bytesAccepted, 4u * 16'384);
    EXPECT_FALSE(writer.Failed()) << "giving up a destination is not a failure";
    EXPECT_EQ(prompts.log, std::vector<std::string>{kQuestion});
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.IMG"), 0));
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.IMG")), 32'768u);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.001"), 32'768));
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.001")), 32'768u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a/ARRAY.002")));
    const std::byte chunk[8] = {};
    EXPECT_FALSE(writer.WriteChunk(chunk, sizeof chunk)) << "no fragment is open after Cancel";
}

// The next fragment's name is taken by a folder: the walk ends with the path and reason.
TEST_F(WriterReprompt, ANextFragmentThatCannotBeCreatedEndsTheWalk) {
    freeBytes[dir.File("a")] = kMiB;
    std::filesystem::create_directory(dir.File("a/ARRAY.001"));
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Declined);
    EXPECT_EQ(result.bytesAccepted, 32'768u);
    EXPECT_TRUE(writer.Failed());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Error creating arrangement file\n\n" +
                                            dir.File("a/ARRAY.001") + "\n\nIs a directory");
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompts.messages[0].buttons, PromptButtons::Ok);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.IMG"), 0));
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.IMG")), 32'768u);
}

} // namespace
} // namespace orvane
