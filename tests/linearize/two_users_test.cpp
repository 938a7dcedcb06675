// Another local user must never steer what root writes: a second, unprivileged user made for
// the test owns the output folder and plants links and files there; raid-linearize runs as
// root. Every planted link is refused, its target never changes, and what root writes is
// readable by root alone.

#include "ChildProcess.h"
#include "LinearizeRun.h"
#include "StripedArray.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;
using test::RunProgram;
using test::TempFolder;

constexpr std::size_t kRowBytes = 3 * 128 * 512;
const std::string kFiveRows = std::to_string(5 * kRowBytes);

// An unprivileged user made for one test and removed after it.
class SecondUser {
public:
    SecondUser() : name_("orvt" + std::to_string(::getpid())) {
        const ProcessResult made = RunProgram(
            {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name_});
        const passwd* entry = ::getpwnam(name_.c_str());
        if (made.exitStatus != 0 || entry == nullptr) {
            problem_ = "useradd failed: " + made.standardError;
            return;
        }
        uid_ = entry->pw_uid;
        gid_ = entry->pw_gid;
    }
    ~SecondUser() {
        if (problem_.empty())
            RunProgram({"userdel", name_});
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    const std::string& Problem() const { return problem_; }
    uid_t Uid() const { return uid_; }
    gid_t Gid() const { return gid_; }

    // Runs steps in a child process as this user; true when they answered true.
    bool As(const std::function<bool()>& steps) const {
        const pid_t child = ::fork();
        if (child == 0) {
            const bool dropped =
                ::setgroups(0, nullptr) == 0 && ::setgid(gid_) == 0 && ::setuid(uid_) == 0;
            ::_exit(dropped && steps() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    std::string name_;
    std::string problem_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// Root's members and a root-only file in folders the other user cannot enter; an output
// folder that the other user owns, below a folder both may pass through.
class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a second user and running as root need root";
        user_ = std::make_unique<SecondUser>();
        if (!user_->Problem().empty())
            GTEST_SKIP() << "cannot make a second user here: " << user_->Problem();
        image_ = test::PatternBytes(40 * kRowBytes, 15);
        array_ = std::make_unique<test::StripedArray>(
            members_, test::StripeGeometry{1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image_);
        ::chmod(shared_.Path().c_str(), 0711);
        outFolder_ = shared_.File("theirs");
        ASSERT_EQ(::mkdir(outFolder_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(outFolder_.c_str(), user_->Uid(), user_->Gid()), 0);
        rootFile_ = secret_.File("authorized_keys");
        test::WriteWholeFile(rootFile_, RootBytes());
        ::chmod(rootFile_.c_str(), 0600);
    }

    static std::vector<std::byte> RootBytes() { return std::vector<std::byte>(64, std::byte{'r'}); }

    std::string Out(const std::string& name) const { return outFolder_ + "/" + name; }

    ProcessResult RunAsRoot(std::vector<std::string> options, const std::string& output) const {
        options.insert(options.end(), {"--type", "hw", "-o", output});
        for (const std::string& member : array_->MemberPaths())
            options.push_back(member);
        return RunLinearize(options);
    }

    // The other user plants a link at name, to root's file.
    bool PlantLink(const std::string& name) const {
        const std::string target = rootFile_;
        const std::string at = Out(name);
        return user_->As([&] { return ::symlink(target.c_str(), at.c_str()) == 0; });
    }

    void ExpectRootFileKept() const {
        EXPECT_EQ(test::ReadWholeFile(rootFile_), RootBytes()) << "root's file changed";
    }

    std::unique_ptr<SecondUser> user_;
    TempFolder members_;
    TempFolder secret_;
    TempFolder shared_;
    std::string outFolder_;
    std::string rootFile_;
    std::vector<std::byte> image_;
    std::unique_ptr<test::StripedArray> array_;
};

TEST_F(TwoUsers, APlantedLinkIsRefusedWhereverItIs) {
    struct Case {
        const char* planted;
        std::vector<std::string> options;
        const char* words;
    };
    const Case cases[] = {
        {"out.img", {}, "out.img: a symbolic link is there"},
        {"out.004", {"--fragment-bytes", kFiveRows}, "which is a symbolic link"},
        {"list.txt", {"--bad-sectors", Out("list.txt")}, "list.txt: a symbolic link is there"},
    };
    for (const Case& c : cases) {
        for (const auto& entry : std::filesystem::directory_iterator(outFolder_))
            std::filesystem::remove(entry.path());
        ASSERT_TRUE(PlantLink(c.planted)) << c.planted;

        const ProcessResult result = RunAsRoot(c.options, Out("out.img"));

        EXPECT_EQ(result.exitStatus, 2) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, c.words)) << result.standardError;
        EXPECT_TRUE(std::filesystem::is_symlink(Out(c.planted)));
        ExpectRootFileKept();
    }
}

// A FIFO the other user puts at a name root writes gets nothing, whether or not a reader
// waits on it, and never holds root's job: refused in one line at once.
TEST_F(TwoUsers, AFifoOfTheOtherUserGetsNothingAndHoldsNothing) {
    struct Case {
        const char* planted;
        bool reader;
        std::vector<std::string> options;
        std::string words;
    };
    const Case cases[] = {
        {"out.img", true, {}, Out("out.img") + ": a pipe (FIFO) of another user"},
        {"out.img", false, {}, Out("out.img") + ": a pipe (FIFO) of another user"},
        {"list.txt",
         true,
         {"--bad-sectors", Out("list.txt")},
         "--bad-sectors " + Out("list.txt") + ": a device or pipe is there, not a regular file"},
        {"list.txt",
         false,
         {"--bad-sectors", Out("list.txt")},
         "--bad-sectors " + Out("list.txt") + ": a pipe (FIFO) is there, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + (c.reader ? " with a reader" : ""));
        for (const auto& entry : std::filesystem::directory_iterator(outFolder_))
            std::filesystem::remove(entry.path());
        const std::string at = Out(c.planted);
        ASSERT_TRUE(user_->As([&] { return ::mkfifo(at.c_str(), 0666) == 0; }));
        // Her reader, waiting for what root writes.
        const int reader = c.reader ? ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;

        std::vector<std::string> args = {"timeout", "20", RAID_LINEARIZE_PROGRAM};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"--type", "hw", "-o", Out("out.img")});
        for (const std::string& member : array_->MemberPaths())
            args.push_back(member);
        const ProcessResult result = RunProgram(args);

        EXPECT_EQ(result.exitStatus, 2) << result.standardError;
        EXPECT_TRUE(Contains(result.standardError, c.words)) << result.standardError;
        EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1)
            << result.standardError;
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO's reader got bytes";
            ::close(reader);
        }
        // Nothing of root's is left in her folder.
        for (const auto& entry : std::filesystem::directory_iterator(outFolder_))
            EXPECT_EQ(entry.path().filename(), c.planted);
    }
}

// A file the other user made in the output's place is not written into: they could read it.
TEST_F(TwoUsers, AFileOfTheOtherUserIsNotWrittenInto) {
    const std::string at = Out("out.img");
    ASSERT_TRUE(user_->As([&] {
        const int fd = ::open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return fd >= 0 && ::fchmod(fd, 0666) == 0 && ::close(fd) == 0;
    }));
    const ProcessResult result = RunAsRoot({}, at);
    EXPECT_EQ(result.exitStatus, 2) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "the file belongs to another user"))
        << result.standardError;
    EXPECT_EQ(std::filesystem::file_size(at), 0u);
}

// What root writes into the other user's folder is root's and readable by root alone; links
// the other user keeps planting while the job runs change nothing of root's.
TEST_F(TwoUsers, RootsFragmentsAreItsOwnAndLinksPlantedMeanwhileAreRefused) {
    std::atomic<bool> running{true};
    const std::string target = rootFile_;
    const std::string folder = outFolder_;
    std::thread planter([&] {
        // A child process as the other user, planting links at every later fragment's name
        // for as long as the job runs.
        user_->As([&] {
            for (int round = 0; round < 20000 && running; ++round) {
                for (int k = 1; k <= 7; ++k) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/out.%03d", k);
                    ::symlink(target.c_str(), (folder + name).c_str());
                }
                if (::access((folder + "/out.img").c_str(), F_OK) == 0 && round > 100)
                    break;
            }
            return true;
        });
    });
    const ProcessResult result = RunAsRoot({"--fragment-bytes", kFiveRows}, Out("out.img"));
    running = false;
    planter.join();

    EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 2) << result.standardError;
    ExpectRootFileKept();
    std::size_t joined = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outFolder_)) {
        struct stat info {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
        if (S_ISLNK(info.st_mode))
            continue; // a planted link, left as it was
        EXPECT_EQ(info.st_uid, 0u) << entry.path();
        EXPECT_EQ(info.st_mode & 07777, 0600u) << entry.path();
        joined += static_cast<std::size_t>(info.st_size);
        const std::string path = entry.path().string();
        EXPECT_FALSE(user_->As([&] { return ::open(path.c_str(), O_RDONLY) >= 0; }))
            << "the other user can read " << path;
    }
    if (result.exitStatus == 0) {
        EXPECT_EQ(joined, image_.size());
    }
}

} // namespace
} // namespace orvane
