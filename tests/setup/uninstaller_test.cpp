/*
 * Checks the uninstaller against a complete installation made before each test. RemoveInstallation
 * must delete exactly the files, desktop entries and store keys that setup made, report how many
 * it removed, and keep the installation folder while a file of the user's own remains in it.
 * RunUninstaller asks a Yes/No question first and changes nothing without a Yes; the built
 * program, run as a child, shows that question on standard error. A record whose FilePath names
 * the setup catalogue is reported as not installed and left as it is.
 */
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "SetupTestSupport.h"
#include "Shortcuts.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"
#include "uninstall/Uninstaller.h"

#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

class UninstallerTest : public testing::Test {
protected:
    // Every test starts from a finished installation; if it cannot be made, the test stops here
    // instead of checking removal of something that was never installed.
    void SetUp() override { ASSERT_TRUE(test::InstallCompletely()); }

    // Every file and entry the installation made, by path.
    static std::vector<std::string> InstalledPaths() {
        // The list is also the expected count of removals, so any path added to or dropped from
        // the installation must be changed here too.
        std::vector<std::string> paths;
        for (const char* name :
             {"OVraid5DS.exe", "OVraid5.exe", "MOTION.avi", "diskpeek.exe", "pane1.BMP",
              "pane1a.bmp", "pane2.bmp", "pane2a.bmp", "pane3.bmp", "pane4.bmp", "pane5.bmp",
              "OrvaneHelp.chm", "TextPickRWD5.dll", "DriveSurvey.exe", "drvreset.bat",
              "raid-linearize", "raid-detect", "raid-mount"})
            paths.push_back(JoinPath(DefaultInstallPath(), name));
        for (const char* name :
             {"Diskpeek.exe", "pane1.BMP", "pane1a.bmp", "pane2.bmp", "UninstallOVRaid5.exe"})
            paths.push_back(JoinPath(folders::WindowsFolder(), name));
        // The artwork file is only installed by builds made with artwork, so the expected list
        // follows the same build switch.
        if (ORVANE_WITH_ARTWORK)
            paths.push_back(JoinPath(folders::WindowsFolder(), "Orvane.png"));
        paths.push_back(JoinPath(folders::SystemFolder(), "drvreset.bat"));
        // Each program gets both a desktop entry and a menu entry; the uninstall entry is in the
        // menu only.
        for (const char* name : {"Orvane RAID5.desktop", "Orvane RAID5 Linearizer.desktop"}) {
            paths.push_back(JoinPath(folders::DesktopFolder(), name));
            paths.push_back(JoinPath(MenuFolder(), name));
        }
        paths.push_back(JoinPath(MenuFolder(), "Uninstall Raid5.desktop"));
        return paths;
    }

    test::TestRoot root_;
};

TEST_F(UninstallerTest, RemovesWhatSetupInstalledAndNothingElse) {
    for (const std::string& path : InstalledPaths())
        ASSERT_TRUE(test::Exists(path)) << path;
    // Files the installation did not make, one in the installation folder and one on the desktop,
    // must survive removal.
    test::WriteText(JoinPath(DefaultInstallPath(), "my notes.txt"), "the user's own file");
    test::WriteText(JoinPath(folders::DesktopFolder(), "other.desktop"), "[Desktop Entry]\n");

    // The disk inventory the last probe left (device paths, models, sizes).
    ASSERT_TRUE(
        store::WriteString(store::Root::ClassesRoot, "OV Windows\\Model", "Disk0", "ST3500418AS"));

    const uninstall::RemovalResult result = uninstall::RemoveInstallation(DefaultInstallPath());

    for (const std::string& path : InstalledPaths())
        EXPECT_FALSE(test::Exists(path)) << path;
    // The count must match exactly, so the two files added above must not be counted as removed.
    EXPECT_EQ(result.removed, static_cast<int>(InstalledPaths().size()));
    // The user's note still lives in the installation folder, so the folder stays even though all
    // installed files are gone.
    EXPECT_TRUE(result.folderKept);
    EXPECT_EQ(test::ReadText(JoinPath(DefaultInstallPath(), "my notes.txt")),
              "the user's own file");
    EXPECT_TRUE(test::Exists(JoinPath(folders::DesktopFolder(), "other.desktop")));
    // The menu folder and the Windows folder held only installed entries, so both are removed once
    // they are empty.
    EXPECT_FALSE(test::Exists(MenuFolder()));
    EXPECT_FALSE(test::Exists(folders::WindowsFolder()));
    EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kRecordKey));
    EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kInventoryKey));
    EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kModelKey));
}

TEST_F(UninstallerTest, AsksFirstAndRemovesTheEmptyFolder) {
    ScriptedMessageBoxes boxes;
    // No answer is queued, so the question gets the default No and the installation must still be
    // there.
    EXPECT_EQ(uninstall::RunUninstaller(), 0); // default answer: No
    EXPECT_TRUE(test::Exists(JoinPath(DefaultInstallPath(), "OVraid5DS.exe")));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");

    // With Yes queued, the second run removes everything; no user file was added in this test, so
    // the installation folder goes too.
    boxes.QueueAnswer(BoxAnswer::Yes);
    EXPECT_EQ(uninstall::RunUninstaller(), 0);
    EXPECT_FALSE(test::Exists(DefaultInstallPath()));
    EXPECT_EQ(boxes.ShownTexts().back(), "Orvane for RAID 5 was removed from this computer.");
}

TEST_F(UninstallerTest, RunsAsAProgramAndDoesNothingWithoutAYes) {
    // No scripted boxes in the child process, so the question only appears on standard error and
    // is never answered Yes.
    const test::ChildResult result = test::RunChild(ORVANE_UNINSTALL_PROGRAM, {}, root_.Path());
    EXPECT_TRUE(result.exitedNormally);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.standardError.find("[Orvane] Do you want to remove Orvane for RAID 5"),
              std::string::npos)
        << result.standardError;
    EXPECT_TRUE(test::Exists(JoinPath(DefaultInstallPath(), "OVraid5DS.exe")));
}

TEST(UninstallerNotInstalledTest, SaysSoWhenTheRecordNamesNoFolder) {
    test::TestRoot root;
    // FilePath names the setup catalogue: setup was stopped before it could put the record back.
    WriteStartupValues(root / "setup-folder", "English");
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(uninstall::RunUninstaller(), 0);
    EXPECT_EQ(boxes.ShownTexts(),
              std::vector<std::string>{"Orvane for RAID 5 is not installed on this computer."});
    // The uninstaller must not rewrite or delete a record it does not treat as an installation.
    EXPECT_EQ(test::RecordValue("FilePath"), StartupCataloguePath(root / "setup-folder"));
}

} // namespace
} // namespace orvane::setup
