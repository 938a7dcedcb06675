// The command line's answers to a full destination: the next folder of a list.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "engine/ArrangementWriter.h"
#include "engine/SpillFolderPrompts.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::TempFolder;

constexpr const char* kQuestion =
    "Orvane: There is not enough space left in the destination, choose different path";

class SpillFolders : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c"})
            std::filesystem::create_directory(dir.File(name));
        std::ofstream(dir.File("file")) << "not a folder";
        job.outputPath = dir.File("a/ARRAY.IMG");
        job.outputName = "ARRAY.IMG";
        job.fragmentNumber = 1;
        settings.fragmentThreshold = 32'768; // two rows of 2 x 8192
        settings.minFreeMiB = 1;
        settings.freeSpace = [this](const std::string& folder) {
            const auto it = freeBytes.find(folder);
            return it == freeBytes.end() ? std::optional<std::int64_t>() : it->second;
        };
        freeBytes[dir.File("a/")] = 0;
        freeBytes[dir.File("b/")] = kMiB - 1;
        freeBytes[dir.File("c/")] = kMiB;
    }

    SpillFolderPrompts::Report Collect() {
        return [this](const std::string& text) { reports.push_back(text); };
    }

    TempFolder dir;
    ArrangementJob job;
    WriterSettings settings;
    std::map<std::string, std::int64_t> freeBytes;
    std::vector<std::string> reports;
};

// Listed folders that are not folders are skipped, a folder without room is passed over, and
// the stream goes on in the first one with room.
TEST_F(SpillFolders, ContinuesInTheNextListedFolderWithRoom) {
    SpillFolderPrompts prompts(
        {dir.File("missing"), dir.File("file"), dir.File("b"), dir.File("c")}, Collect());
    ArrangementWriter writer(job, prompts, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    const std::vector<std::string> expected = {
        kQuestion,
        "Orvane: " + dir.File("missing") + " is not a folder; skipped",
        "Orvane: " + dir.File("file") + " is not a folder; skipped",
        "Orvane: continuing in " + dir.File("b"),
        kQuestion,
        "Orvane: continuing in " + dir.File("c"),
    };
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.IMG"), 0));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.001"), 32'768));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.002"), 65'536));
    EXPECT_EQ(std::filesystem::file_size(dir.File("c/ARRAY.002")), 16'384u);
    EXPECT_EQ(prompts.FoldersLeft(), 0u);
}

// With the list used up the question is answered Cancel: the walk ends between rows with
// what was written, and the user is told why.
TEST_F(SpillFolders, AnExhaustedListEndsTheWalk) {
    SpillFolderPrompts prompts({dir.File("b")}, Collect());
    ArrangementWriter writer(job, prompts, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Declined);
    EXPECT_EQ(result.bytesAccepted, 32'768u);
    EXPECT_FALSE(writer.Failed());
    const std::vector<std::string> expected = {
        kQuestion,
        "Orvane: continuing in " + dir.File("b"),
        kQuestion,
        "Orvane: no spill folder left; stopping",
    };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.IMG")), 32'768u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("b")));
}

TEST_F(SpillFolders, AnswersNoToOtherQuestionsAndOffersNoDialogs) {
    SpillFolderPrompts prompts({dir.File("b")}, Collect());
    EXPECT_EQ(prompts.ShowMessage("Replace?", PromptIcon::Question, PromptButtons::YesNo),
              PromptAnswer::No);
    EXPECT_EQ(prompts.ShowApplicationMessage("Create?", PromptIcon::Question, PromptButtons::YesNo),
              PromptAnswer::No);
    EXPECT_EQ(prompts.ShowMessage("Note", PromptIcon::Error, PromptButtons::Ok), PromptAnswer::Ok);
    EXPECT_FALSE(prompts.AskSaveFile("").has_value());
    EXPECT_FALSE(prompts.AskLowSpaceChooseAgain());
    EXPECT_EQ(prompts.FoldersLeft(), 1u) << "no folder is used up by other questions";
    EXPECT_EQ(reports.size(), 4u);
}

} // namespace
} // namespace orvane
