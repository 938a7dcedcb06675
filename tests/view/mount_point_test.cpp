// raid-mount run by root on a mount point another local user can steer: a link at its name, a
// folder she can write it lies in, her own folder in a shared sticky one. Each is refused in
// one line with nothing mounted; the view is unmounted where it was mounted, whatever the name
// leads to by the time Ctrl-C comes.

#include "ArrayStriper.h"
#include "OtherUser.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "TmpfsMount.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

int MountsUnder(const std::string& folder) {
    std::ifstream mounts("/proc/self/mounts");
    std::string device, point, rest;
    int found = 0;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        if (point == folder || point.starts_with(folder + "/"))
            ++found;
    }
    return found;
}

int Lines(const std::string& text) {
    int lines = 0;
    for (const char c : text)
        lines += c == '\n' ? 1 : 0;
    return lines;
}

class ViewMountPoint : public testing::Test {
protected:
    void SetUp() override {
        if (std::string why = test::MountUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (!she_.Unavailable().empty())
            GTEST_SKIP() << she_.Unavailable();
        array_ = std::make_unique<test::StripedArray>(
            folder_, test::StripeGeometry{1, ParityLayout::LeftSymmetric, 3, 16, 0},
            test::PatternBytes(40 * 32 * 512, 5));
        ASSERT_EQ(::mkdir(rootFolder_.c_str(), 0700), 0);
        test::WriteWholeFile(rootFolder_ + "/settings.conf", test::PatternBytes(512, 1));
    }
    void TearDown() override {
        for (const std::string& path : cleanup_) {
            test::ClearMount(path);
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }

    std::vector<std::string> Args() const {
        std::vector<std::string> args{"--block-sectors", "16", "--data-start", "0"};
        args.insert(args.end(), array_->MemberPaths().begin(), array_->MemberPaths().end());
        return args;
    }

    // A folder under /tmp owned by root with the given mode, for her to use as she may.
    std::string SharedFolder(mode_t mode, gid_t group = 0) {
        char pattern[] = "/tmp/orvane-shared-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return {};
        ::chown(pattern, 0, group);
        ::chmod(pattern, mode);
        cleanup_.push_back(pattern);
        return pattern;
    }

    test::OtherUser she_;
    test::TempFolder folder_;
    std::unique_ptr<test::StripedArray> array_;
    // A folder of root's whose files configure something: what she wants root to mount over.
    std::string rootFolder_ = folder_.File("root-only.d");
    std::vector<std::string> cleanup_;
};

TEST_F(ViewMountPoint, AMountPointSheCanSteerIsRefusedAndNothingIsMounted) {
    struct Case {
        const char* name;
        // Prepares the ground and returns the mount point root is given.
        std::function<std::string()> prepare;
        const char* said;
    };
    const std::vector<Case> cases{
        {"her link at the name, in root's folder",
         [&] {
             const std::string point = folder_.File("link-view");
             ::symlink(rootFolder_.c_str(), point.c_str());
             return point;
         },
         "is a symbolic link"},
        {"her link in a folder of hers",
         [&] {
             const std::string hers = she_.OwnFolder();
             cleanup_.push_back(hers);
             she_.Do("ln -s " + rootFolder_ + " " + hers + "/view");
             return hers + "/view";
         },
         "is a symbolic link"},
        {"her link at the name, given with a slash after it",
         [&] {
             const std::string point = folder_.File("slash-view");
             ::symlink(rootFolder_.c_str(), point.c_str());
             return point + "/";
         },
         "is a symbolic link"},
        {"a folder in a folder of hers (she can swap it for a link)",
         [&] {
             const std::string hers = she_.OwnFolder();
             cleanup_.push_back(hers);
             she_.Do("mkdir " + hers + "/view");
             return hers + "/view";
         },
         "a folder another user can write"},
        {"root's folder in a folder of hers",
         [&] {
             const std::string hers = she_.OwnFolder();
             cleanup_.push_back(hers);
             ::mkdir((hers + "/view").c_str(), 0700);
             return hers + "/view";
         },
         "a folder another user can write"},
        {"a folder in a folder her group can write",
         [&] {
             const std::string shared = SharedFolder(0775, she_.Gid());
             ::mkdir((shared + "/view").c_str(), 0700);
             return shared + "/view";
         },
         "a folder another user can write"},
        {"a folder in a folder everyone can write, not sticky",
         [&] {
             const std::string shared = SharedFolder(0777);
             ::mkdir((shared + "/view").c_str(), 0700);
             return shared + "/view";
         },
         "a folder another user can write"},
        {"her folder in a sticky shared folder",
         [&] {
             const std::string shared = SharedFolder(01777);
             she_.Do("mkdir " + shared + "/view");
             return shared + "/view";
         },
         "belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string point = c.prepare();
        ASSERT_FALSE(point.empty());
        const test::MountResult result = test::RunMountToEnd(Args(), point);
        EXPECT_EQ(result.exitStatus, 2) << result.messages;
        EXPECT_TRUE(test::Contains(result.messages, c.said)) << result.messages;
        EXPECT_EQ(Lines(result.messages), 1) << result.messages;
        EXPECT_EQ(MountsUnder(rootFolder_), 0);
        EXPECT_EQ(MountsUnder(point), 0);
        test::ClearMount(rootFolder_);
        EXPECT_TRUE(test::FileExists(rootFolder_ + "/settings.conf"));
    }
}

// Root's own folder in a shared sticky folder is fine: no one else can take its name there.
TEST_F(ViewMountPoint, RootsOwnFolderInAStickySharedFolderIsServed) {
    const std::string shared = SharedFolder(01777);
    ASSERT_FALSE(shared.empty());
    const std::string point = shared + "/view";
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view(Args(), point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
    EXPECT_EQ(MountsUnder(point), 0);
}

// The folder the mount point lies in is renamed while the view serves, and a link to another
// folder with a file system mounted on its "view" takes the old name: Ctrl-C takes away the
// view where it was mounted and leaves the other mount alone.
TEST_F(ViewMountPoint, CtrlCUnmountsTheViewWhereverItsNameLeadsByThen) {
    const std::string inner = folder_.File("inner");
    ASSERT_EQ(::mkdir(inner.c_str(), 0700), 0);
    const std::string point = inner + "/view";
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    const std::string decoyFolder = folder_.File("decoy");
    ASSERT_EQ(::mkdir(decoyFolder.c_str(), 0700), 0);
    const test::TmpfsMount decoy(decoyFolder + "/view", "1m");
    if (!decoy.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << decoy.Error();

    test::RunningMount view(Args(), point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const std::string moved = folder_.File("moved");
    ASSERT_EQ(::rename(inner.c_str(), moved.c_str()), 0);
    cleanup_.push_back(moved + "/view");
    ASSERT_EQ(::symlink(decoyFolder.c_str(), inner.c_str()), 0);
    ASSERT_EQ(MountsUnder(moved + "/view"), 1);

    EXPECT_EQ(view.Signal(SIGINT, 10), 0) << view.Messages();
    EXPECT_EQ(MountsUnder(moved + "/view"), 0) << view.Messages();
    EXPECT_EQ(MountsUnder(decoy.Path()), 1) << "another mount was taken away";
}

} // namespace
} // namespace orvane
