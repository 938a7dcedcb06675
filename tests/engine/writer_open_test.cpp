// Every fragment the writer opens is checked on the opened file before anything in it
// changes: what is planted at a fragment's name (a link, a hard link, a folder, another run's
// output, the job's own list) is refused, and what it leads to is never touched.

#include "FakeWalk.h"
#include "RecordingPolicy.h"
#include "ScriptedPrompts.h"
#include "flow/PromptedDestination.h"
#include "orvane/output/ArrangementWriter.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::RecordingPolicy;
using test::TempFolder;

std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

posix::FileIdentity IdentityOfPath(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return posix::IdentityOf(info);
}

// Two folders, a and b; fragments of one row (8192 bytes); a file "target" that nothing may
// change; the job's member is "member.img".
class WriterOpen : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.File("a"));
        std::filesystem::create_directory(dir.File("b"));
        std::ofstream(dir.File("target")) << "someone's file";
        std::ofstream(dir.File("member.img")) << std::string(8192, 'm');
        Describe(job, dir.File("a/out.img"));
        settings.fragmentThreshold = 8192;
        settings.minFreeMiB = 1;
        settings.freeSpace = [](const std::string&) { return std::optional(kMiB << 10); };
        settings.naming = FragmentNaming::LastExtension;
    }

    // A job of one member, member.img, writing to output.
    void Describe(ArrangementJob& into, const std::string& output) const {
        into.memberCount = 1;
        into.members[0] = 0;
        into.devicePaths[0] = dir.File("member.img");
        into.outputPath = output;
        into.outputName.clear();
        into.fragmentNumber = 1;
    }

    void ExpectUntouched() const {
        EXPECT_EQ(Text(dir.File("target")), "someone's file");
        EXPECT_EQ(Text(dir.File("member.img")), std::string(8192, 'm'));
    }

    TempFolder dir;
    ArrangementJob job;
    WriterSettings settings;
};

struct PlantCase {
    const char* name;
    std::function<void(const TempFolder&, const std::string& at)> plant;
    const char* words; // in the refusal
};

void PrintTo(const PlantCase& c, std::ostream* os) {
    *os << c.name;
}

const PlantCase kPlants[] = {
    {"LinkToAFile",
     [](const TempFolder& d, const std::string& at) {
         std::filesystem::create_symlink(d.File("target"), at);
     },
     "symbolic link"},
    {"LinkToAMember",
     [](const TempFolder& d, const std::string& at) {
         std::filesystem::create_symlink(d.File("member.img"), at);
     },
     "symbolic link"},
    {"DanglingLink",
     [](const TempFolder& d, const std::string& at) {
         std::filesystem::create_symlink(d.File("nothing-yet"), at);
     },
     "symbolic link"},
    {"HardLinkOfAFile",
     [](const TempFolder& d, const std::string& at) {
         std::filesystem::create_hard_link(d.File("target"), at);
     },
     "hard links"},
    {"TheMemberItself",
     [](const TempFolder& d, const std::string& at) {
         std::filesystem::rename(d.File("member.img"), at);
         std::filesystem::create_symlink(at, d.File("member.img"));
     },
     "it is member 1"},
    {"AFifo", [](const TempFolder&, const std::string& at) { ::mkfifo(at.c_str(), 0600); }, "pipe"},
};

class PlantedAtALaterFragment : public WriterOpen,
                                public ::testing::WithParamInterface<PlantCase> {};

// The planted name is refused and reported; the writer asks for another folder, goes on there,
// and what was planted, with what it leads to, stays as it was.
TEST_P(PlantedAtALaterFragment, IsRefusedAndTheWritingGoesOnElsewhere) {
    const PlantCase& c = GetParam();
    const std::string planted = dir.File("a/out.001");
    c.plant(dir, planted);
    const mode_t plantedMode = ModeOf(planted);
    RecordingPolicy policy;
    policy.folders = {dir.File("b")};
    ArrangementWriter writer(job, policy, settings);
    ASSERT_TRUE(writer.OpenFirstFragment()) << writer.FirstProblem().reason;

    const test::FakeWalkResult result = test::RunFakeWalk(writer, 3, 1, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    ASSERT_EQ(policy.problems.size(), 1u);
    EXPECT_EQ(policy.problems[0].kind, WriterProblem::Kind::Refused);
    EXPECT_EQ(policy.problems[0].path, planted);
    EXPECT_TRUE(policy.problems[0].goingOn);
    EXPECT_NE(policy.problems[0].reason.find(c.words), std::string::npos)
        << policy.problems[0].reason;
    ASSERT_EQ(policy.blocked.size(), 1u);
    EXPECT_EQ(policy.blocked[0].why, BlockedDestination::Why::Refused);
    EXPECT_TRUE(test::FileHoldsStream(dir.File("b/out.001"), 8192));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("b/out.002"), 16384));
    EXPECT_EQ(ModeOf(planted), plantedMode) << "the planted name itself is left alone";
    EXPECT_FALSE(std::filesystem::exists(dir.File("nothing-yet")));
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Writer, PlantedAtALaterFragment, ::testing::ValuesIn(kPlants),
                         [](const auto& info) { return std::string(info.param.name); });

// At the first fragment the command line refuses what is planted; the window program, whose
// user agreed to replace the name, replaces the link or hard link itself with a new file.
TEST_F(WriterOpen, APlantedFirstFragmentIsRefusedOrItsNameReplaced) {
    for (const bool replace : {false, true}) {
        for (const bool hardLink : {false, true}) {
            const std::string out = dir.File("a/out.img");
            std::filesystem::remove(out);
            if (hardLink)
                std::filesystem::create_hard_link(dir.File("target"), out);
            else
                std::filesystem::create_symlink(dir.File("target"), out);
            job.outputPath = out;
            job.outputName.clear();
            WriterSettings chosen = settings;
            chosen.replaceFirstName = replace;
            RecordingPolicy policy;
            ArrangementWriter writer(job, policy, chosen);
            const bool opened = writer.OpenFirstFragment();
            EXPECT_EQ(opened, replace) << writer.FirstProblem().reason;
            if (opened) {
                EXPECT_EQ(test::RunFakeWalk(writer, 1, 1, 8192).end, FakeWalkEnd::Completed);
                EXPECT_TRUE(S_ISREG(ModeOf(out)));
                EXPECT_TRUE(test::FileHoldsStream(out, 0));
                EXPECT_NE(IdentityOfPath(out), IdentityOfPath(dir.File("target")));
            } else {
                EXPECT_EQ(writer.FirstProblem().kind, WriterProblem::Kind::Refused);
            }
            ExpectUntouched();
        }
    }
}

// Every fragment is readable by its owner only, also one that existed with wider rights, and
// an existing file keeps its bytes until every check has passed.
TEST_F(WriterOpen, FragmentsAreOwnerOnly) {
    std::ofstream(dir.File("a/out.img")) << "an earlier image";
    ::chmod(dir.File("a/out.img").c_str(), 0644);
    std::ofstream(dir.File("a/out.001")) << "an earlier fragment";
    ::chmod(dir.File("a/out.001").c_str(), 0666);
    const mode_t oldMask = ::umask(0);
    RecordingPolicy policy;
    ArrangementWriter writer(job, policy, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());
    EXPECT_EQ(test::RunFakeWalk(writer, 3, 1, 8192).end, FakeWalkEnd::Completed);
    ::umask(oldMask);
    for (const char* name : {"a/out.img", "a/out.001", "a/out.002"})
        EXPECT_EQ(ModeOf(dir.File(name)) & 07777, 0600u) << name;
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/out.001"), 8192));
}

// A second writer of the same output, or of a fragment the first is writing, is refused
// before it changes a byte.
TEST_F(WriterOpen, ASecondWriterIsRefused) {
    RecordingPolicy first;
    ArrangementWriter writer(job, first, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());
    const std::vector<std::byte> row = test::StreamBytes(0, 8192);
    ASSERT_TRUE(writer.BeginRow());
    ASSERT_TRUE(writer.WriteChunk(row.data(), row.size()));
    ASSERT_TRUE(writer.BeginRow()); // out.img is complete; out.001 is open
    const std::vector<std::byte> next = test::StreamBytes(8192, 8192);
    ASSERT_TRUE(writer.WriteChunk(next.data(), next.size()));

    for (const char* name : {"a/out.img", "a/out.001"}) {
        ArrangementJob second;
        Describe(second, dir.File(name));
        RecordingPolicy policy;
        ArrangementWriter other(second, policy, settings);
        EXPECT_FALSE(other.OpenFirstFragment()) << name;
        EXPECT_NE(other.FirstProblem().reason.find("another program is writing it"),
                  std::string::npos)
            << other.FirstProblem().reason;
    }
    writer.Finish();
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/out.img"), 0));
    EXPECT_TRUE(test::FileHoldsStream(dir.File("a/out.001"), 8192));
    EXPECT_EQ(std::filesystem::file_size(dir.File("a/out.001")), 8192u);
}

// Another file of the job (the list of lost sectors) under a fragment's name is refused.
TEST_F(WriterOpen, AFragmentIsNeverTheJobsOtherFile) {
    std::ofstream(dir.File("a/out.001")) << "the list";
    RecordingPolicy policy;
    ArrangementWriter writer(job, policy, settings);
    writer.AlsoWriting(IdentityOfPath(dir.File("a/out.001")), "the list of lost sectors");
    ASSERT_TRUE(writer.OpenFirstFragment());
    EXPECT_EQ(test::RunFakeWalk(writer, 3, 1, 8192).end, FakeWalkEnd::Declined);
    ASSERT_EQ(policy.problems.size(), 1u);
    EXPECT_EQ(policy.problems[0].reason, "it is the list of lost sectors");
    EXPECT_EQ(Text(dir.File("a/out.001")), "the list");
}

// The output's name swapped, while outputs are opened again and again, between a file of its
// own and a link to a member: the member never changes. The rounds go on until both sides of
// the swap have been met often enough, however the two threads happen to be scheduled.
TEST_F(WriterOpen, ALinkSwappedInBetweenChecksNeverRedirectsTheOutput) {
    std::atomic<bool> done{false};
    std::atomic<long> swaps{0};
    const std::string out = dir.File("a/out.img");
    std::thread swapper([&] {
        const std::string link = dir.File("a/link.tmp");
        const std::string file = dir.File("a/file.tmp");
        bool toMember = false;
        while (!done) {
            std::error_code ignored;
            if (toMember) {
                std::filesystem::remove(link, ignored);
                std::filesystem::create_symlink(dir.File("member.img"), link, ignored);
                ::rename(link.c_str(), out.c_str());
            } else {
                std::ofstream(file) << "x";
                ::rename(file.c_str(), out.c_str());
            }
            toMember = !toMember;
            ++swaps;
        }
    });
    while (swaps < 2)
        std::this_thread::yield();
    int opened = 0;
    int refused = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; round < 500 || ((opened < 20 || refused < 20) &&
                                        std::chrono::steady_clock::now() < giveUp);
         ++round) {
        ArrangementJob attempt;
        Describe(attempt, out);
        RecordingPolicy policy;
        ArrangementWriter writer(attempt, policy, settings);
        if (writer.OpenFirstFragment()) {
            ++opened;
            test::RunFakeWalk(writer, 1, 1, 8192);
        } else {
            ++refused;
            std::this_thread::yield(); // let the swapper move on rather than meet the same link
        }
    }
    done = true;
    swapper.join();
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
    ExpectUntouched();
}

// The window program's answers: a refused next fragment is explained in an error box, then
// the folder picker opens straight away (no question about space).
TEST_F(WriterOpen, TheWindowExplainsARefusalAndOffersTheFolderPicker) {
    std::filesystem::create_symlink(dir.File("target"), dir.File("a/ARRAY.001"));
    job.outputPath = dir.File("a/ARRAY.IMG");
    settings.naming = FragmentNaming::LastThreeCharacters;
    test::ScriptedPrompts prompts;
    prompts.folderAnswers = {dir.File("b")};
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);
    ASSERT_TRUE(writer.OpenFirstFragment());
    EXPECT_EQ(test::RunFakeWalk(writer, 2, 1, 8192).end, FakeWalkEnd::Completed);
    ASSERT_EQ(prompts.log.size(), 2u);
    EXPECT_EQ(prompts.log[0].rfind("box: Refused to write the arrangement file\n\n" +
                                       dir.File("a/ARRAY.001") + "\n\na symbolic link is there",
                                   0),
              0u)
        << prompts.log[0];
    EXPECT_NE(prompts.log[0].find("\n\nChoose another folder for the next file."),
              std::string::npos);
    EXPECT_EQ(prompts.messages[0].icon, PromptIcon::Error);
    EXPECT_EQ(prompts.log[1], "pick: Select|Select folder to create next file...|");
    EXPECT_TRUE(test::FileHoldsStream(dir.File("b/ARRAY.001"), 8192));
    ExpectUntouched();
}

} // namespace
} // namespace orvane
