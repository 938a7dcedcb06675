// The arrangement writer on real, small file systems: size-limited tmpfs mounts made by the
// test (root only), so free space, full destinations and a disk that fills are the kernel's.

#include "FakeWalk.h"
#include "ScriptedPrompts.h"
#include "TmpfsMount.h"
#include "flow/PromptedDestination.h"
#include "orvane/output/ArrangementWriter.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::FakeWalkEnd;
using test::ScriptedPrompts;
using test::TempFolder;
using test::TmpfsMount;

class WriterOnTmpfs : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a size-limited tmpfs needs root";
    }

    // Mounts a tmpfs, or skips the test when this system refuses (a container without
    // CAP_SYS_ADMIN).
    TmpfsMount* Mount(const std::string& name, const std::string& size) {
        mounts_.push_back(std::make_unique<TmpfsMount>(dir.File(name), size));
        if (!mounts_.back()->Mounted()) {
            mountError = mounts_.back()->Error();
            return nullptr;
        }
        return mounts_.back().get();
    }

    std::string mountError;

    TempFolder dir;

private:
    // Declared after dir: unmounted before the folders are removed.
    std::vector<std::unique_ptr<TmpfsMount>> mounts_;
};

#define MOUNT_OR_SKIP(var, name, size)                                                             \
    TmpfsMount* var = Mount(name, size);                                                           \
    if (!var)                                                                                      \
        GTEST_SKIP() << "cannot mount tmpfs here: " << mountError;

// The free-space floor against the kernel's own figures: exactly 680 MiB free is room,
// 679 MiB or 680 MiB less one page is not. (tmpfs reserves nothing until written.)
TEST_F(WriterOnTmpfs, TheFloorIs680WholeMiBOfARealFileSystem) {
    MOUNT_OR_SKIP(exact, "exact", "680m");
    MOUNT_OR_SKIP(short1, "short", "679m");
    MOUNT_OR_SKIP(used, "used", "680m");
    std::ofstream(used->File("page")) << "one page in use";

    const FreeSpaceTest test;
    EXPECT_TRUE(test.HasRoomForFragment(exact->File("ARRAY.IMG")));
    EXPECT_FALSE(test.HasRoomForFragment(short1->File("ARRAY.IMG")));
    EXPECT_FALSE(test.HasRoomForFragment(used->File("ARRAY.IMG")));
}

// A destination fills at a switch; the user cancels the picker once, picks a folder on the
// same full file system, then a roomy one, and the numbering goes on there.
TEST_F(WriterOnTmpfs, SwitchesIntoAnotherFileSystemWhenTheFirstFills) {
    MOUNT_OR_SKIP(small, "small", "2m");
    MOUNT_OR_SKIP(large, "large", "4m");
    std::filesystem::create_directory(small->File("sub"));

    ArrangementJob job;
    job.outputPath = small->File("ARRAY.IMG");
    job.outputName = "ARRAY.IMG";
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    prompts.answers = {PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok};
    prompts.folderAnswers = {std::nullopt, small->File("sub"), large->Path()};
    // Fragments of 640 KiB (10 rows of 64 KiB), room while 1 MiB is free: the 2 MiB file
    // system takes two fragments (1,408 KiB free after one, 768 KiB after two).
    WriterSettings settings;
    settings.fragmentThreshold = 640 * 1024;
    settings.minFreeMiB = 1;
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);

    ASSERT_TRUE(writer.OpenFirstFragment());
    const test::FakeWalkResult result = test::RunFakeWalk(writer, 40, 8, 8192);

    EXPECT_EQ(result.end, FakeWalkEnd::Completed);
    EXPECT_FALSE(writer.Failed());
    const std::string question =
        "box: There is not enough space left in the destination, choose different path";
    const std::string pick = "pick: Select|Select folder to create next file...|";
    EXPECT_EQ(prompts.log,
              (std::vector<std::string>{question, pick, question, pick, question, pick}));
    const std::string fragments[] = {small->File("ARRAY.IMG"), small->File("ARRAY.001"),
                                     large->File("ARRAY.002"), large->File("ARRAY.003")};
    std::uint64_t offset = 0;
    for (const std::string& path : fragments) {
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_EQ(std::filesystem::file_size(path), 640u * 1024) << path;
        EXPECT_TRUE(test::FileHoldsStream(path, offset)) << path;
        offset += 640 * 1024;
    }
    EXPECT_TRUE(std::filesystem::is_empty(small->File("sub")));
    EXPECT_FALSE(std::filesystem::exists(large->File("ARRAY.004")));
}

// The disk fills inside a fragment: the walk ends at that chunk, the user is told which file
// and why, and what reached the disk is the stream's own bytes.
TEST_F(WriterOnTmpfs, ADiskThatFillsEndsTheWalkAndIsReported) {
    MOUNT_OR_SKIP(tiny, "tiny", "1m");
    ArrangementJob job;
    job.outputPath = tiny->File("ARRAY.IMG");
    job.fragmentNumber = 1;
    ScriptedPrompts prompts;
    WriterSettings settings;
    settings.minFreeMiB = 0;
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);

    ASSERT_TRUE(writer.OpenFirstFragment());
    const test::FakeWalkResult result = test::RunFakeWalk(writer, 48, 8, 8192); // 3 MiB

    // A row's bytes go out when the next row begins, so that is where the full disk shows.
    EXPECT_EQ(result.end, FakeWalkEnd::Declined);
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(prompts.log,
              std::vector<std::string>{"box: Error writing arrangement file\n\n" + job.outputPath +
                                       "\n\nNo space left on device"});
    EXPECT_EQ(prompts.messages.at(0).icon, PromptIcon::Error);
    const std::uint64_t onDisk = std::filesystem::file_size(job.outputPath);
    EXPECT_GT(onDisk, 0u);
    EXPECT_LE(onDisk, result.bytesAccepted);
    EXPECT_TRUE(test::FileHoldsStream(job.outputPath, 0));
}

} // namespace
} // namespace orvane
