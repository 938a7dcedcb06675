// The setup package built by one user and run by another (root, usually): what it unpacks
// belongs to the user running it, never to the builder, and nothing is run from a folder
// another user could have changed, neither by the self-extracting script nor by setup itself
// started from a folder unpacked by hand.
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "OtherUser.h"
#include "SetupTestSupport.h"
#include "orvane/platform/Store.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

// The owner and mode of every entry of a tree, itself included, not following links.
struct EntryInfo {
    std::string path;
    uid_t owner;
    gid_t group;
    mode_t mode;
};
std::vector<EntryInfo> TreeEntries(const std::string& folder) {
    std::vector<EntryInfo> entries;
    const auto add = [&entries](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            entries.push_back({path.string(), info.st_uid, info.st_gid, info.st_mode & 07777});
    };
    add(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        add(entry.path());
    return entries;
}

// Removes a folder and what it holds when the scope ends, however the test left it.
struct RemovedAtEnd {
    std::string folder;
    ~RemovedAtEnd() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

std::size_t LineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Another user builds a small package with the real staging script and header, under umask
// 002; root (the test) unpacks and runs it.
class PackageOwnerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!other_.Unavailable().empty())
            GTEST_SKIP() << other_.Unavailable();
        builderFolder_ = other_.OwnFolder();
        ASSERT_FALSE(builderFolder_.empty());
        // The package's "setup.exe" says who owns it and that it ran.
        const std::string inputs = builderFolder_ + "/inputs";
        test::WriteText(inputs + "/setup.exe",
                        "#!/bin/sh\necho \"setup.exe ran, owned by $(stat -c %u setup.exe)\"\n",
                        0755);
        test::WriteText(inputs + "/TervixEnglish.dat",
                        test::ReadText(test::CatalogueSourceFolder() + "/TervixEnglish.dat"));
        test::WriteText(inputs + "/manifest", inputs + "/setup.exe|setup.exe\n" + inputs +
                                                  "/TervixEnglish.dat|TervixEnglish.dat\n");
        for (const auto& entry : fs::recursive_directory_iterator(builderFolder_))
            ASSERT_EQ(::lchown(entry.path().c_str(), other_.Uid(), other_.Gid()), 0);
        archive_ = builderFolder_ + "/orvane-setup.run";
        ASSERT_EQ(other_.Do("umask 002 && '" ORVANE_CMAKE_COMMAND "' -DMANIFEST=" + inputs +
                            "/manifest -DSTAGE_ROOT=" + builderFolder_ +
                            "/staging -DARCHIVE=" + archive_ +
                            " -DHEADER='" ORVANE_SELF_EXTRACT_HEADER
                            "' -P '" ORVANE_STAGE_PACKAGE_SCRIPT "'"),
                  0);
        ASSERT_TRUE(test::Exists(archive_));
        ::chmod(root_.Path().c_str(), 0755);
    }

    void TearDown() override {
        std::error_code ignored;
        if (!builderFolder_.empty())
            fs::remove_all(builderFolder_, ignored);
    }

    orvane::test::OtherUser other_;
    test::TestRoot root_;
    std::string builderFolder_;
    std::string archive_;
};

TEST_F(PackageOwnerTest, UnpackedByRootEverythingIsRootsAndWritableByNoOneElse) {
    const test::ChildResult unpacked =
        test::RunChild("sh", {archive_, "--extract", root_ / "by-hand"}, root_.Path());
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.standardError;
    const std::vector<EntryInfo> entries = TreeEntries(root_ / "by-hand/ovsetupdir");
    ASSERT_EQ(entries.size(), 3u);
    for (const EntryInfo& entry : entries) {
        EXPECT_EQ(entry.owner, ::geteuid()) << entry.path << " keeps the builder's owner";
        EXPECT_EQ(entry.group, ::getegid()) << entry.path;
        EXPECT_EQ(entry.mode & 022, 0u) << entry.path;
    }
    EXPECT_EQ(test::PermissionBits(root_ / "by-hand/ovsetupdir"), 0755u)
        << "the builder's umask 002 does not reach the package";
    EXPECT_EQ(test::PermissionBits(root_ / "by-hand/ovsetupdir/setup.exe"), 0755u);
    EXPECT_EQ(test::PermissionBits(root_ / "by-hand/ovsetupdir/TervixEnglish.dat"), 0644u);
}

TEST_F(PackageOwnerTest, RunByRootTheSetupItStartsIsRoots) {
    const std::string tmp = root_ / "tmp";
    test::MakeFolders(tmp);
    const test::ChildResult run = test::RunChild("sh", {archive_}, root_.Path(), {{"TMPDIR", tmp}});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "setup.exe ran, owned by " + std::to_string(::geteuid()) + "\n");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the unpacked folder is removed";
}

// Where another user could move the unpacked folder away and put one of their own in its
// place, the script runs nothing and unpacks nothing.
TEST_F(PackageOwnerTest, NothingIsRunOrUnpackedInAFolderAnotherUserControls) {
    const std::string theirs = other_.OwnFolder();
    ASSERT_FALSE(theirs.empty());
    const test::ChildResult run =
        test::RunChild("sh", {archive_}, root_.Path(), {{"TMPDIR", theirs}});
    const test::ChildResult extracted =
        test::RunChild("sh", {archive_, "--extract", theirs + "/unpacked"}, root_.Path());
    const bool leftEmpty = fs::is_empty(theirs);
    std::error_code ignored;
    fs::remove_all(theirs, ignored);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.standardOutput.find("setup.exe ran"), std::string::npos) << run.standardOutput;
    EXPECT_EQ(LineCount(run.standardError), 1u) << run.standardError;
    EXPECT_EQ(run.standardError.rfind("orvane-setup: refused: " + theirs + " belongs to user " +
                                          std::to_string(other_.Uid()),
                                      0),
              0u)
        << run.standardError;
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_EQ(LineCount(extracted.standardError), 1u) << extracted.standardError;
    EXPECT_TRUE(leftEmpty) << "neither the run nor the unpacking left anything there";
}

// setup started from a folder unpacked by hand checks that folder before it loads or
// installs anything from it. Each case changes one thing of a good folder as another user
// could have; the unchanged folder installs.
TEST_F(PackageOwnerTest, SetupRefusesAFolderAnotherUserCouldHaveChanged) {
    struct Case {
        const char* what;
        // Changes the unpacked folder; answers the path the refusal names ("" for none).
        std::function<std::string(const std::string& staging)> tamper;
        bool realSetup = false;
    };
    const uid_t them = other_.Uid();
    const gid_t theirGroup = other_.Gid();
    const std::string theirs = other_.OwnFolder();
    ASSERT_FALSE(theirs.empty());
    const RemovedAtEnd removeTheirs{theirs};
    const std::vector<Case> cases{
        {"unchanged", [](const std::string&) { return std::string(); }},
        {"a file another user owns",
         [them, theirGroup](const std::string& staging) {
             const std::string library = staging + "/TextPickRWD5.dll";
             EXPECT_EQ(::chown(library.c_str(), them, theirGroup), 0);
             return library;
         }},
        {"the real setup.exe, and a picture another user owns",
         [them, theirGroup](const std::string& staging) {
             const std::string picture = staging + "/pane3.bmp";
             EXPECT_EQ(::chown(picture.c_str(), them, theirGroup), 0);
             return picture;
         },
         true},
        {"a folder anyone may write to, and another user's file in it",
         [this](const std::string& staging) {
             ::chmod(staging.c_str(), 0777);
             EXPECT_EQ(other_.Do("echo planted > '" + staging + "/planted'"), 0);
             return staging;
         }},
        {"a file another user may write to",
         [](const std::string& staging) {
             ::chmod((staging + "/TervixEnglish.dat").c_str(), 0666);
             return staging + "/TervixEnglish.dat";
         }},
        {"a link to another user's file",
         [&theirs, this](const std::string& staging) {
             const std::string library = staging + "/TextPickRWD5.dll";
             EXPECT_EQ(other_.Do("cp '" + library + "' '" + theirs + "/lib.dll'"), 0);
             fs::remove(library);
             fs::create_symlink(theirs + "/lib.dll", library);
             return library;
         }},
        {"a folder above it that another user owns",
         [&theirs](const std::string& staging) {
             fs::rename(staging, theirs + "/unpacked");
             return theirs;
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        test::TestRoot root;
        ::chmod(root.Path().c_str(), 0755);
        std::string staging = root / "unpacked";
        test::FillStagingFolder(staging);
        test::CopyProgram(one.realSetup ? ORVANE_SETUP_PROGRAM : ORVANE_SETUP_DRIVER, staging,
                          "setup.exe");
        const std::string named = one.tamper(staging);
        if (test::Exists(theirs + "/unpacked"))
            staging = theirs + "/unpacked";
        const test::ChildResult result =
            test::RunChild(staging + "/setup.exe", {}, root.Path(), {{"LANG", "en_US.UTF-8"}});
        std::error_code ignored;
        fs::remove_all(theirs + "/unpacked", ignored);
        if (named.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            EXPECT_EQ(test::RecordValue("FilePath"), DefaultInstallPath());
            continue;
        }
        EXPECT_TRUE(result.exitedNormally) << result.standardError;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LineCount(result.standardError), 1u) << result.standardError;
        EXPECT_EQ(result.standardError.rfind("setup: " + named, 0), 0u) << result.standardError;
        EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kRecordKey))
            << "setup got as far as its record";
        EXPECT_FALSE(test::Exists(DefaultInstallPath()));
    }
}

} // namespace
} // namespace orvane::setup
