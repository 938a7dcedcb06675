// raid-mount run by a user who is not root: the view is that user's alone unless
// /etc/fuse.conf lets users open their mounts to others, in which case root may read it too
// (allow_root); otherwise the program says which line would let root in. Ctrl-C still
// unmounts it (through fusermount3).

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "ChildProcess.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

// Sets a system file's text for the test's time and puts the old one back afterwards.
class SystemFileText {
public:
    SystemFileText(std::string path, const std::string& text) : path_(std::move(path)) {
        std::ifstream old(path_);
        existed_ = old.good();
        saved_.assign(std::istreambuf_iterator<char>(old), std::istreambuf_iterator<char>());
        std::ofstream(path_, std::ios::trunc) << text;
    }
    SystemFileText(const SystemFileText&) = delete;
    SystemFileText& operator=(const SystemFileText&) = delete;
    ~SystemFileText() {
        if (existed_)
            std::ofstream(path_, std::ios::trunc) << saved_;
        else
            ::unlink(path_.c_str());
    }

private:
    std::string path_;
    std::string saved_;
    bool existed_ = false;
};

// Opens /dev/fuse to every user for the test's time (a udev rule does so on most desktops).
class OpenFuseDevice {
public:
    OpenFuseDevice() {
        struct stat device {};
        if (::stat("/dev/fuse", &device) == 0) {
            mode_ = device.st_mode & 07777;
            changed_ = (mode_ & 0006) != 0006 && ::chmod("/dev/fuse", mode_ | 0666) == 0;
        }
    }
    OpenFuseDevice(const OpenFuseDevice&) = delete;
    OpenFuseDevice& operator=(const OpenFuseDevice&) = delete;
    ~OpenFuseDevice() {
        if (changed_)
            ::chmod("/dev/fuse", mode_);
    }
    bool Open() const {
        struct stat device {};
        return ::stat("/dev/fuse", &device) == 0 && (device.st_mode & 0006) == 0006;
    }

private:
    mode_t mode_ = 0;
    bool changed_ = false;
};

// Both settings of /etc/fuse.conf in one test: tests run side by side, and another test
// reading the file while this one changes it would see the wrong setting.
TEST(ViewAsUser, LetsRootInOnlyWhenFuseConfAllowsItAndSaysWhichLineDoes) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const OpenFuseDevice fuse;
    if (!fuse.Open())
        GTEST_SKIP() << "/dev/fuse cannot be opened to other users here";
    const std::string name = "orvm" + std::to_string(::getpid());
    const test::ProcessResult made = test::RunProgram(
        {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
    const passwd* entry = ::getpwnam(name.c_str());
    if (made.exitStatus != 0 || entry == nullptr)
        GTEST_SKIP() << "cannot make a second user here: " << made.standardError;
    const std::pair<uid_t, gid_t> user{entry->pw_uid, entry->pw_gid};
    struct RemoveUser {
        std::string name;
        ~RemoveUser() { test::RunProgram({"userdel", name}); }
    } remove{name};

    test::TempFolder folder;
    ::chmod(folder.Path().c_str(), 0755);
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 16, 0},
                                   test::PatternBytes(50 * 32 * 512, 3));
    for (const std::string& member : array.MemberPaths())
        ::chmod(member.c_str(), 0644);
    std::vector<std::string> args{"--block-sectors", "16", "--data-start", "0"};
    args.insert(args.end(), array.MemberPaths().begin(), array.MemberPaths().end());

    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "user_allow_other set" : "user_allow_other not set");
        const SystemFileText conf("/etc/fuse.conf", allowed
                                                        ? "# set by a test\n  user_allow_other  \n"
                                                        : "# set by a test\n#user_allow_other\n");
        const std::string point = folder.File(allowed ? "view-allowed" : "view");
        ASSERT_EQ(::mkdir(point.c_str(), 0755), 0);
        ASSERT_EQ(::chown(point.c_str(), user.first, user.second), 0);
        test::RunningMount view(args, point, &user);
        ASSERT_TRUE(view.WaitSaid("serving")) << view.Messages();
        EXPECT_EQ(
            test::Contains(view.Messages(), "add the line user_allow_other to /etc/fuse.conf"),
            !allowed)
            << view.Messages();

        // The user reads the volume.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(user.second) != 0 || ::setuid(user.first) != 0)
                ::_exit(2);
            const test::PreadResult read = test::PreadFile(view.File("volume.img"), 0, 1 << 20);
            ::_exit(read.error == 0 && test::SameBytes(read.bytes, array.Image()) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Root gets in only through allow_root.
        const test::PreadResult byRoot = test::PreadFile(view.File("volume.img"), 0, 1 << 20);
        if (allowed) {
            EXPECT_EQ(byRoot.error, 0);
            EXPECT_TRUE(test::SameBytes(byRoot.bytes, array.Image()));
        } else {
            EXPECT_EQ(byRoot.error, EACCES);
        }

        EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
        EXPECT_TRUE(test::Contains(view.Messages(), "unmounted")) << view.Messages();
    }
}

} // namespace
} // namespace orvane
