/*
 * Checks CleanStagingFolder against the staging folder: it deletes only the files it lists,
 * removes the folder once nothing else is left in it, and leaves alone symbolic links, subfolders,
 * a staging folder that is itself a link, and a folder owned by another user.
 */
#include "SetupTestSupport.h"
#include "platform/Folders.h"
#include "setup/StagingCleaner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

TEST(StagingCleanerTest, DeletesTheListedFilesAndKeepsTheRest) {
    test::TestRoot root;
    const std::string staging = folders::StagingFolder();
    test::FillStagingFolder(staging);
    // setup.exe and the helper textcodec.dll are not put there by FillStagingFolder, so they are
    // written here; both are expected to be deleted too.
    test::WriteText(staging + "/setup.exe", "setup", 0755);
    test::WriteText(staging + "/textcodec.dll", "old helper", 0755);

    CleanStagingFolder();

    for (const char* gone :
         {"OVraid5DS.exe", "OVraid5.exe", "MOTION.avi", "diskpeek.exe", "pane1.BMP", "pane1a.bmp",
          "pane2.bmp", "pane2a.bmp", "pane3.bmp", "pane4.bmp", "pane5.bmp", "TervixEnglish.dat",
          "TervixFrench.dat", "textcodec.dll", "setup.exe"})
        EXPECT_FALSE(test::Exists(staging + "/" + gone)) << gone;
    // These names are also in the staging folder but not on the cleaner's list, so they must
    // survive.
    for (const char* kept : {"OrvaneHelp.chm", "TextPickRWD5.dll", "UninstallOVRaid5.exe",
                             "DriveSurvey.exe", "drvreset.bat"})
        EXPECT_TRUE(test::Exists(staging + "/" + kept)) << kept;
    EXPECT_TRUE(test::Exists(staging)) << "a folder with files left stays";
}

TEST(StagingCleanerTest, RemovesTheFolderWhenNothingElseIsLeft) {
    test::TestRoot root;
    const std::string staging = folders::StagingFolder();
    // Only listed files are present, so deleting them empties the folder and the folder itself has
    // to go.
    test::WriteText(staging + "/OVraid5DS.exe", "raid", 0755);
    test::WriteText(staging + "/setup.exe", "setup", 0755);
    CleanStagingFolder();
    EXPECT_FALSE(test::Exists(staging));
}

TEST(StagingCleanerTest, FollowsNoLinkAndDeletesOnlyPlainFiles) {
    test::TestRoot root;
    const std::string staging = folders::StagingFolder();
    test::WriteText(root / "victim/important.exe", "keep");
    test::MakeFolders(staging);
    // A link named like a listed program must be left as a link, and its target must keep its
    // content; a folder named like a listed bitmap must also stay.
    fs::create_symlink(root / "victim/important.exe", staging + "/OVraid5DS.exe");
    test::MakeFolders(staging + "/pane3.bmp");
    CleanStagingFolder();
    EXPECT_TRUE(fs::is_symlink(staging + "/OVraid5DS.exe"));
    EXPECT_TRUE(fs::is_directory(staging + "/pane3.bmp"));
    EXPECT_EQ(test::ReadText(root / "victim/important.exe"), "keep");
}

TEST(StagingCleanerTest, LeavesAFolderThatIsALink) {
    test::TestRoot root;
    test::FillStagingFolder(root / "victim");
    test::MakeFolders(folders::TempFolder());
    // The staging folder is a link to a filled folder, so cleaning through it would empty the
    // victim folder.
    fs::create_symlink(root / "victim", folders::StagingFolder());
    CleanStagingFolder();
    EXPECT_TRUE(test::Exists(root / "victim/OVraid5DS.exe"));
    EXPECT_TRUE(fs::is_symlink(folders::StagingFolder()));
}

TEST(StagingCleanerTest, LeavesAFolderOfAnotherUser) {
    // chown to another owner needs root, so unprivileged runs skip this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    test::TestRoot root;
    const std::string staging = folders::StagingFolder();
    test::FillStagingFolder(staging);
    // The test treats 4242 as an id that is not the test user's, so the cleaner must leave the
    // folder untouched.
    ASSERT_EQ(chown(staging.c_str(), 4242, 4242), 0);
    CleanStagingFolder();
    EXPECT_TRUE(test::Exists(staging + "/OVraid5DS.exe"));
}

} // namespace
} // namespace orvane::setup
