// raid-mount's life: a clean unmount on Ctrl-C, a refused unmount while a file is open, a
// kill that leaves the members as they were and a stale mount the next run names, the
// background mode, and the command lines it refuses.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "ChildProcess.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// Each test gets its own temporary folder holding a four-member array of pattern bytes and an
// empty mount-point folder; a machine that cannot mount skips every test before either is made.
class ViewLife : public testing::Test {
protected:
    void SetUp() override {
        if (std::string why = test::MountUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        // 100 × 48 × 512 = 2,457,600 bytes: at 48 data sectors per row (three 16-sector blocks
        // beside the parity block of four members) that fills exactly 100 rows.
        array_ = std::make_unique<test::StripedArray>(
            folder_, test::StripeGeometry{1, ParityLayout::LeftSymmetric, 4, 16, 0},
            test::PatternBytes(100 * 48 * 512, 2));
        point_ = folder_.File("view");
        ASSERT_EQ(::mkdir(point_.c_str(), 0700), 0);
    }

    // The caller's options come first, then the geometry, then every member path in order; the
    // mount point is not included, since RunningMount and RunMountToEnd take it separately.
    std::vector<std::string> Args(std::vector<std::string> options = {}) const {
        options.insert(options.end(), {"--block-sectors", "16", "--data-start", "0"});
        options.insert(options.end(), array_->MemberPaths().begin(), array_->MemberPaths().end());
        return options;
    }

    test::TempFolder folder_;
    std::unique_ptr<test::StripedArray> array_;
    std::string point_;
};

TEST_F(ViewLife, CtrlCUnmountsCleanly) {
    test::RunningMount view(Args(), point_);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    // 1 << 24 asks for 16,777,216 bytes, more than the 2,457,600-byte image, so the read must stop
    // at the volume's end with exactly the image's bytes.
    EXPECT_TRUE(test::SameBytes(test::PreadFile(view.File("volume.img"), 0, 1 << 24).bytes,
                                array_->Image()));
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
    EXPECT_TRUE(test::Contains(view.Messages(), "unmounted " + point_)) << view.Messages();
    // Once unmounted, the point is the empty folder again, so volume.img must be gone from it with
    // ENOENT, not some other error.
    struct stat info {};
    EXPECT_NE(::stat(view.File("volume.img").c_str(), &info), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(ViewLife, AnOpenFileHoldsTheViewUntilItIsClosed) {
    test::RunningMount view(Args(), point_);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const int fd = ::open(view.File("volume.img").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // -2 is what the failure message treats as the view still running after the 3 given to Signal:
    // the unmount must be refused while this process holds volume.img open.
    EXPECT_EQ(view.Signal(SIGTERM, 3), -2) << "the view ended while a file was open";
    const std::string messages = view.Messages();
    EXPECT_TRUE(test::Contains(messages, "in use")) << messages;
    // The refusal must name this test's own process and the open path, so a user can find what
    // holds the view.
    EXPECT_TRUE(test::Contains(messages, "process " + std::to_string(::getpid())) &&
                test::Contains(messages, "has " + view.File("volume.img") + " open"))
        << messages;
    char byte = 0;
    // The refused SIGTERM leaves the view serving: a one-byte read through the still-open
    // descriptor at offset 12345 must still succeed.
    EXPECT_EQ(::pread(fd, &byte, 1, 12345), 1);
    ::close(fd);
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

// Contents and modification times of all members are taken before any view runs, so a SIGKILL that
// wrote anything to a member would show.
TEST_F(ViewLife, AKillLeavesTheMembersAndTheNextRunNamesTheStaleMount) {
    std::vector<std::vector<std::byte>> before;
    std::vector<struct stat> stamps;
    for (const std::string& member : array_->MemberPaths()) {
        before.push_back(test::ReadWholeFile(member));
        struct stat info {};
        ::stat(member.c_str(), &info);
        stamps.push_back(info);
    }
    {
        // Scoped so this RunningMount's cleanup clears the stale mount at the closing brace,
        // before the members are compared and a new view takes the same folder.
        test::RunningMount view(Args(), point_);
        ASSERT_TRUE(view.WaitServed()) << view.Messages();
        EXPECT_EQ(test::PreadFile(view.File("volume.img"), 0, 1 << 24).error, 0);
        EXPECT_EQ(view.Signal(SIGKILL), -1);

        // A second run on the folder the killed view still occupies must refuse with status 2,
        // call it stale and give the fusermount3 command that clears it.
        const test::MountResult again = test::RunMountToEnd(Args(), point_);
        EXPECT_EQ(again.exitStatus, 2) << again.messages;
        EXPECT_TRUE(test::Contains(again.messages, point_ + " is a stale mount")) << again.messages;
        EXPECT_TRUE(test::Contains(again.messages, "fusermount3 -u " + point_)) << again.messages;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        struct stat info {};
        ::stat(array_->MemberPaths()[i].c_str(), &info);
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(array_->MemberPaths()[i]), before[i]));
        // Both seconds and nanoseconds are compared, so even a write of the same bytes would fail
        // the test.
        EXPECT_EQ(info.st_mtim.tv_sec, stamps[i].st_mtim.tv_sec);
        EXPECT_EQ(info.st_mtim.tv_nsec, stamps[i].st_mtim.tv_nsec);
    }
    // Cleared (the RunningMount's cleanup), the folder takes a view again.
    test::RunningMount view(Args(), point_);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

TEST_F(ViewLife, BackgroundReturnsOnceServedAndEndsOnFusermount) {
    const std::string& point = point_;
    std::vector<std::string> argv{RAID_MOUNT_PROGRAM, "--background"};
    const std::vector<std::string> args = Args();
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(point);
    // With --background the program itself must return 0 only once the view serves, since the read
    // below comes straight after it with no wait.
    const test::ProcessResult result = test::RunProgram(argv);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(
        test::SameBytes(test::PreadFile(point + "/volume.img", 0, 1 << 24).bytes, array_->Image()));
    EXPECT_EQ(test::RunProgram({"fusermount3", "-u", point}).exitStatus, 0);
    struct stat info {};
    EXPECT_NE(::stat((point + "/volume.img").c_str(), &info), 0);
    // No RunningMount owns this mount, so the test clears the folder itself, whether or not
    // fusermount3 succeeded.
    test::ClearMount(point);
}

// Status 1 is expected for a bad command line and 2 for a command line that parses but names an
// unusable folder or member.
TEST_F(ViewLife, RefusesWrongCommandLinesAndUnusableFolders) {
    struct Case {
        std::vector<std::string> args;
        std::string mountPoint;
        int status;
        std::string said;
    };
    const std::string member = array_->MemberPaths()[0];
    const Case cases[] = {
        {{"--cache-mib", "0", member}, point_, 1, "--cache-mib"},
        {{"--frobnicate", member}, point_, 1, "unknown option --frobnicate"},
        {{}, point_, 1, "give the members"},
        {Args(), folder_.File("absent"), 2, folder_.File("absent")},
        {Args(), array_->MemberPaths()[0], 2, "is not a folder"},
        {{"--block-sectors", "16", "--data-start", "0", member, folder_.File("nothing"), member,
          member},
         point_,
         2,
         "member 2"},
    };
    // Each case runs raid-mount to its end; the message must contain the case's text, such as
    // "member 2" for the missing second of four members, counted from 1.
    for (const Case& c : cases) {
        const test::MountResult result = test::RunMountToEnd(c.args, c.mountPoint);
        EXPECT_EQ(result.exitStatus, c.status) << result.messages;
        EXPECT_TRUE(test::Contains(result.messages, c.said)) << result.messages;
    }
}

} // namespace
} // namespace orvane
