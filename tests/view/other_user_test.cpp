// raid-mount run by a user who is not root: the view is that user's alone unless
// /etc/fuse.conf lets users open their mounts to others, and the program says which line
// would let root in; Ctrl-C still unmounts it (through fusermount3).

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
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

bool FuseConfAllowsOthers() {
    std::ifstream conf("/etc/fuse.conf");
    for (std::string line; std::getline(conf, line);) {
        if (line == "user_allow_other")
            return true;
    }
    return false;
}

TEST(ViewAsUser, ServesToItsUserAndNamesTheLineThatLetsRootIn) {
    if (std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct stat device {};
    if (::stat("/dev/fuse", &device) != 0 || (device.st_mode & 0006) != 0006)
        GTEST_SKIP() << "/dev/fuse is not open to other users here (no udev rule made it 0666)";
    if (FuseConfAllowsOthers())
        GTEST_SKIP() << "/etc/fuse.conf already lets users open their mounts to others";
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
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0755), 0);
    ASSERT_EQ(::chown(point.c_str(), user.first, user.second), 0);

    std::vector<std::string> args{"--block-sectors", "16", "--data-start", "0"};
    args.insert(args.end(), array.MemberPaths().begin(), array.MemberPaths().end());
    test::RunningMount view(args, point, &user);
    ASSERT_TRUE(view.WaitSaid("serving")) << view.Messages();
    EXPECT_TRUE(test::Contains(view.Messages(), "add the line user_allow_other to /etc/fuse.conf"))
        << view.Messages();

    // The user reads the volume; root is kept out (FUSE's rule without allow_root).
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
    struct stat info {};
    EXPECT_NE(::stat(view.File("volume.img").c_str(), &info), 0);
    EXPECT_EQ(errno, EACCES);

    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
    EXPECT_TRUE(test::Contains(view.Messages(), "unmounted")) << view.Messages();
}

} // namespace
} // namespace orvane
