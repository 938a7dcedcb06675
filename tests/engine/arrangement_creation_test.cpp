// The copy worker's whole job without a window: output choice, the member guard, the first
// fragment, the walk through the writer, and the closing report of unreadable sectors.

#include "FaultyMember.h"
#include "ScriptedPrompts.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "flow/ArrangementCreation.h"
#include "orvane/output/RescueMap.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace orvane {
namespace {

class RecordingDisplay : public ArrangementDisplay {
public:
    void ShowBytesCopied(std::int64_t bytes) override { lastBytes = bytes; }
    void ShowPercent(int value) override { percents.push_back(value); }
    void ShowTotalSize(std::int64_t bytes) override { totalShown = bytes; }

    std::int64_t lastBytes = -1;
    std::vector<int> percents;
    std::int64_t totalShown = -1;
};

class ArrangementCreationTest : public ::testing::Test {
protected:
    ArrangementCreationTest() {
        test::StripeGeometry geometry;
        geometry.layout = ParityLayout::LeftAsymmetric;
        geometry.memberCount = 4;
        geometry.blockSectors = 64;
        image_ = test::PatternBytes(12 * 3 * 64 * 512, 7);
        array_ = std::make_unique<test::StripedArray>(members_, geometry, image_);
        array_->FillJob(job_, 2);
    }

    std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempFolder members_;
    test::TempFolder output_;
    std::vector<std::byte> image_;
    std::unique_ptr<test::StripedArray> array_;
    ArrangementJob job_;
    test::ScriptedPrompts prompts_;
    RecordingDisplay display_;
};

TEST_F(ArrangementCreationTest, WritesTheChosenFileAndShowsTheFigures) {
    job_.fragmentNumber = 41; // left over from an earlier job
    prompts_.saveAnswers = {output_.File("array")};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.firstFragment, output_.File("ARRAY.img"));
    EXPECT_EQ(job_.fragmentNumber, 1u);
    EXPECT_TRUE(test::ReadWholeFile(output_.File("ARRAY.img")) == array_->Image());
    EXPECT_EQ(display_.totalShown, job_.ImageBytes());
    EXPECT_EQ(outcome.fragments, std::vector<std::string>{output_.File("ARRAY.img")});
    EXPECT_EQ(outcome.report.bytesCopied, job_.ImageBytes());
    EXPECT_TRUE(outcome.badSectorList.empty());
    EXPECT_EQ(display_.lastBytes, static_cast<std::int64_t>(array_->Image().size()));
    ASSERT_FALSE(display_.percents.empty());
    EXPECT_EQ(display_.percents.front(), 0);
    EXPECT_EQ(display_.percents.back(), 100);
    EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(ArrangementCreationTest, GivingUpTheChoiceWritesNothing) {
    prompts_.saveAnswers = {std::nullopt};
    prompts_.answers = {PromptAnswer::Yes};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_FALSE(outcome.walked);
    EXPECT_EQ(display_.totalShown, -1);
    EXPECT_EQ(prompts_.log,
              (std::vector<std::string>{
                  "save: ", "box: Do you want to abort the arrangement file creation"}));
}

TEST_F(ArrangementCreationTest, RefusesToWriteOverAMember) {
    // A member image named like an arrangement file, chosen as the output.
    const std::string member = members_.File("MEMBER.IMG");
    std::filesystem::rename(array_->MemberPaths()[0], member);
    job_.devicePaths[0] = member;
    const std::vector<std::byte> before = test::ReadWholeFile(member);
    prompts_.saveAnswers = {member};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_FALSE(outcome.walked);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].icon, PromptIcon::Error);
    EXPECT_NE(prompts_.messages[0].text.find("Nothing was written"), std::string::npos);
    EXPECT_TRUE(test::ReadWholeFile(member) == before);
}

TEST_F(ArrangementCreationTest, AFolderWhoseNextFragmentWouldBeAMemberIsRefused) {
    // The first destination takes one fragment of one row, then reports no room. The user
    // first picks the members' folder, where member 0 sits under the next fragment's name.
    const std::string member = members_.File("ARRAY.001");
    std::filesystem::rename(array_->MemberPaths()[0], member);
    job_.devicePaths[0] = member;
    const std::vector<std::byte> memberBytes = test::ReadWholeFile(member);
    test::TempFolder spill;
    WriterSettings settings;
    settings.fragmentThreshold = 3 * 64 * 512; // one row
    int outputQueries = 0; // the output choice's test finds room, the switch does not
    settings.freeSpace = [&](const std::string& folder) {
        const bool full = folder == output_.Path() && outputQueries++ > 0;
        return std::optional<std::int64_t>(full ? 0 : kMiB << 10);
    };
    prompts_.saveAnswers = {output_.File("array.img")};
    prompts_.answers = {PromptAnswer::Ok};
    prompts_.folderAnswers = {members_.Path(), spill.Path()};

    const ArrangementOutcome outcome =
        CreateArrangement(job_, prompts_, display_, std::move(settings));

    // The question, the picker (the members' folder), the refusal, straight to the picker
    // again (the spill folder).
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(test::ReadWholeFile(member) == memberBytes);
    ASSERT_EQ(prompts_.messages.size(), 2u);
    EXPECT_EQ(prompts_.messages[1].icon, PromptIcon::Error);
    EXPECT_NE(prompts_.messages[1].text.find("it is member 1 (" + member + ") itself"),
              std::string::npos)
        << prompts_.messages[1].text;
    EXPECT_NE(prompts_.messages[1].text.find("Choose another folder"), std::string::npos);
    std::vector<std::byte> joined = test::ReadWholeFile(output_.File("ARRAY.IMG"));
    for (std::uint32_t k = 1; std::filesystem::exists(spill.File(FragmentFileName("ARRAY.", k)));
         ++k) {
        const std::vector<std::byte> part =
            test::ReadWholeFile(spill.File(FragmentFileName("ARRAY.", k)));
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_TRUE(joined == array_->Image());
}

TEST_F(ArrangementCreationTest, AFirstFragmentThatCannotBeCreatedIsReported) {
    // A folder where the file should go: no one, root included, can open it for writing.
    const std::string path = output_.File("ARRAY.IMG");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    prompts_.saveAnswers = {path};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_FALSE(outcome.walked);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text.rfind("Error creating arrangement file", 0), 0u);
    EXPECT_NE(prompts_.messages[0].text.find(path), std::string::npos);
}

TEST_F(ArrangementCreationTest, UnreadableSectorsAreListedBesideTheFirstFragment) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // Member 0 fails sectors 10..13 of row 0. With member 2 absent nothing can rebuild them,
    // and member 2's own sectors 10..13 (image sectors 138..141: the row's third block), rebuilt
    // from the others, are lost with them.
    const std::string mount = output_.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultyMember faulty(array_->MemberPaths()[0], {{10, 4}}, mount);
    ASSERT_TRUE(faulty.Ready());
    job_.devicePaths[0] = faulty.Path();
    prompts_.saveAnswers = {output_.File("array.img")};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.report.sectorsLost, 8u);
    EXPECT_EQ(outcome.badSectorList, output_.File("ARRAY.IMG") + ".bad");
    EXPECT_TRUE(outcome.badSectorListWritten);
    EXPECT_EQ(ReadText(outcome.badSectorList), "10 4\n138 4\n");
    EXPECT_TRUE(prompts_.messages.empty()) << "the window shows the figures when it closes";

    // The map beside it: finished, the lost ranges marked, the job's notes there.
    EXPECT_EQ(outcome.map, output_.File("ARRAY.IMG") + ".map");
    EXPECT_EQ(outcome.mapProblem, "");
    const LoadedMap map = ReadRescueMap(outcome.map);
    ASSERT_EQ(map.error, "");
    EXPECT_EQ(map.imageBytes, static_cast<std::uint64_t>(job_.ImageBytes()));
    EXPECT_EQ(map.finishedBytes, map.imageBytes);
    ASSERT_GE(map.blocks.size(), 4u);
    EXPECT_EQ(map.blocks[1].position, 10u * 512);
    EXPECT_EQ(map.blocks[1].size, 4u * 512);
    EXPECT_EQ(map.blocks[1].status, '-');
    EXPECT_EQ(map.Values("fragment"), std::vector<std::string>{"0 " + outcome.firstFragment});
    EXPECT_EQ(map.Values("member").size(), 4u);
}

TEST_F(ArrangementCreationTest, SectorsRebuiltFromParityLeaveNoList) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    // Every member is there: member 0's bad sectors come back from the others.
    array_->FillJob(job_);
    const std::string mount = output_.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultyMember faulty(array_->MemberPaths()[0], {{10, 4}}, mount);
    ASSERT_TRUE(faulty.Ready());
    job_.devicePaths[0] = faulty.Path();
    prompts_.saveAnswers = {output_.File("array.img")};

    const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

    EXPECT_TRUE(outcome.finished);
    // The failed span is rebuilt whole from parity: at least the four bad sectors.
    EXPECT_GE(outcome.report.sectorsRecovered, 4u);
    EXPECT_EQ(outcome.report.sectorsLost, 0u);
    EXPECT_TRUE(outcome.badSectorList.empty());
    EXPECT_FALSE(test::FileExists(output_.File("ARRAY.IMG") + ".bad"));
    EXPECT_TRUE(test::ReadWholeFile(output_.File("ARRAY.IMG")) == array_->Image());
}

// A link planted where the list goes is not followed: the list is not written, the outcome
// says why, and the link's target keeps its bytes. A list that is written is the owner's only.
TEST_F(ArrangementCreationTest, TheListIsNeverWrittenThroughALink) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    const std::string mount = output_.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    // Member 2 is absent, so member 0's bad sectors are lost and listed.
    test::FaultyMember faulty(array_->MemberPaths()[0], {{10, 4}}, mount);
    ASSERT_TRUE(faulty.Ready());
    job_.devicePaths[0] = faulty.Path();
    const std::string target = members_.File("target");
    test::WriteWholeFile(target, std::vector<std::byte>(10, std::byte{'k'}));

    for (const bool planted : {true, false}) {
        const std::string list = output_.File("ARRAY.IMG.bad");
        std::filesystem::remove(list);
        if (planted)
            std::filesystem::create_symlink(target, list);
        prompts_.saveAnswers = {output_.File("array.img")};
        prompts_.answers = {PromptAnswer::Yes}; // replace the earlier ARRAY.IMG

        const ArrangementOutcome outcome = CreateArrangement(job_, prompts_, display_);

        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.badSectorList, list);
        EXPECT_EQ(outcome.badSectorListWritten, !planted);
        if (planted) {
            EXPECT_NE(outcome.badSectorListProblem.find("a symbolic link is there"),
                      std::string::npos)
                << outcome.badSectorListProblem;
            EXPECT_TRUE(std::filesystem::is_symlink(list));
        } else {
            struct stat info {};
            ASSERT_EQ(::stat(list.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0600u);
        }
        EXPECT_EQ(test::ReadWholeFile(target), std::vector<std::byte>(10, std::byte{'k'}));
    }
}

} // namespace
} // namespace orvane
