// The command line's answers to a destination that cannot take the next fragment: the next
// folder of a list.

#include "FakeWalk.h"
#include "TempFolder.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/SpillFolders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::TempFolder;

class SpillFolderList : public ::testing::Test {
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
        freeBytes[dir.File("a")] = 0;
        freeBytes[dir.File("b")] = kMiB - 1;
        freeBytes[dir.File("c")] = kMiB;
    }

    SpillFolders::Say Collect() {
        return [this](const std::string& line) { lines.push_back(line); };
    }

    TempFolder dir;
    ArrangementJob job;
    WriterSettings settings;
    std::map<std::string, std::int64_t> freeBytes;
    std::vector<std::string> lines;
};

// Listed names that are not folders are skipped, a folder without room is passed over, and
// the stream goes on in the first one with room.
TEST_F(SpillFolderList, ContinuesInTheNextListedFolderWithRoom) {
    SpillFolders spill({dir.File("missing"), dir.File("file"), dir.File("b"), dir.File("c")},
                       Collect());
    ArrangementWriter writer(job, spill, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    const std::vector<std::string> expected = {
        "not enough room in " + dir.File("a") + " for the next fragment (0 MiB free, 1 MiB needed)",
        dir.File("missing") + " is not a folder; skipped",
        dir.File("file") + " is not a folder; skipped",
        "continuing in " + dir.File("b"),
        "not enough room in " + dir.File("b") + " for the next fragment (0 MiB free, 1 MiB needed)",
        "continuing in " + dir.File("c"),
    };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/ARRAY.IMG"), 0));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.001"), 32'768));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.002"), 65'536));
    EXPECT_EQ(std::filesystem::file_size(dir.File("c/ARRAY.002")), 16'384u);
    EXPECT_EQ(spill.FoldersLeft(), 0u);
}

// With the list used up the writer stops between rows with what was written; the last
// destination it was blocked at is kept for the final message.
TEST_F(SpillFolderList, AnExhaustedListEndsTheWalk) {
    SpillFolders spill({dir.File("b")}, Collect());
    ArrangementWriter writer(job, spill, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 5, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Declined);
    EXPECT_EQ(result.bytesAccepted, 32'768u);
    EXPECT_FALSE(writer.Failed());
    ASSERT_TRUE(spill.LastBlocked().has_value());
    EXPECT_EQ(spill.LastBlocked()->nextFragment, dir.File("b/ARRAY.001"));
    EXPECT_EQ(spill.LastBlocked()->why, BlockedDestination::Why::NoRoom);
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/ARRAY.IMG")), 32'768u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("b")));
}

// A next fragment refused in one folder (here a symbolic link in its place) is reported and
// the writing goes on in the next listed folder; the link and its target stay as they were.
TEST_F(SpillFolderList, ARefusedNameMovesOnToTheNextFolder) {
    freeBytes[dir.File("a")] = kMiB;
    const std::string target = dir.File("target");
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.File("a/ARRAY.001"));
    SpillFolders spill({dir.File("c")}, Collect());
    ArrangementWriter writer(job, spill, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 3, 2, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Refused to write the arrangement file: " + dir.File("a/ARRAY.001") +
                                 ": a symbolic link is there",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "continuing in " + dir.File("c"));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("c/ARRAY.001"), 32'768));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("a/ARRAY.001")));
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

} // namespace
} // namespace orvane
