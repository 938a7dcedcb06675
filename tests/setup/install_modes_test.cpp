// A root installation is for every user: run under the umask 077 the self-extracting installer
// sets, from files unpacked under that umask, setup still makes its folders 0755 and installs
// programs 0755 and data 0644, so another user can run the programs, read the record and see
// the menu entries. Folders that were there keep their mode, and the uninstaller takes away
// the folders setup made and none that were there before.
#include "InstallPaths.h"
#include "MadeFolders.h"
#include "OtherUser.h"
#include "SetupTestSupport.h"
#include "Shortcuts.h"
#include "orvane/platform/Folders.h"
#include "uninstall/Uninstaller.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

// The folders below root, relative to it, leaving out the staging folder.
std::vector<std::string> FoldersBelow(const std::string& root) {
    std::vector<std::string> names;
    for (auto entry = fs::recursive_directory_iterator(root);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string name = entry->path().lexically_relative(root).string();
        if (name == "unpacked") {
            entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_directory() && !entry->is_symlink())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(InstallModesTest, UnderUmask077ARootInstallationIsForEveryUserAndGoesAway) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the system-wide places are root's";
    test::TestRoot root;
    ::chmod(root.Path().c_str(), 0755);
    // Folders of the machine that were there, with modes setup must not change.
    for (const char* folder : {"opt", "usr/local/share"}) {
        test::MakeFolders(root / folder);
        ::chmod((root / folder).c_str(), 0711);
    }
    // Unpacked under umask 077 by a user, the files are theirs alone.
    const std::string staging = root / "unpacked";
    test::FillStagingFolder(staging);
    for (const auto& entry : fs::directory_iterator(staging))
        ::chmod(entry.path().c_str(), (test::PermissionBits(entry.path()) & 0100) ? 0700 : 0600);
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging, "setup.exe");

    const test::ChildResult result = test::RunChild("sh", {"-c", "umask 077 && exec ./setup.exe"},
                                                    staging, {{"LANG", "en_US.UTF-8"}});
    ASSERT_EQ(result.exitCode, 0) << result.standardError;
    ASSERT_EQ(result.standardError.find("Unable"), std::string::npos) << result.standardError;

    const std::string install = DefaultInstallPath();
    const std::string windows = folders::WindowsFolder();
    const std::string menu = MenuFolder();
    ASSERT_EQ(install, root / "opt/Orvane for RAID 5");
    struct Expected {
        std::string path;
        mode_t mode;
    };
    std::vector<Expected> expected{
        {root / "opt", 0711},
        {root / "usr/local/share", 0711},
        {install, 0755},
        {JoinPath(install, "OVraid5DS.exe"), 0755},
        {JoinPath(install, "raid-linearize"), 0755},
        {JoinPath(install, "TextPickRWD5.dll"), 0755},
        {JoinPath(install, "pane1a.bmp"), 0644},
        {JoinPath(install, "OrvaneHelp.chm"), 0644},
        {windows, 0755},
        {JoinPath(windows, "UninstallOVRaid5.exe"), 0755},
        {JoinPath(windows, "pane2.bmp"), 0644},
        {folders::SystemFolder(), 0755},
        {JoinPath(folders::SystemFolder(), "drvreset.bat"), 0755},
        {folders::ProgramsFolder(), 0755},
        {menu, 0755},
        {JoinPath(menu, "Orvane RAID5 Linearizer.desktop"), 0755},
        {folders::MachineStoreFolder(), 0755},
        {JoinPath(folders::MachineStoreFolder(), "classes.ini"), 0644},
    };
    if (ORVANE_WITH_ARTWORK)
        expected.push_back({JoinPath(windows, "Orvane.png"), 0644});
    for (const Expected& one : expected)
        EXPECT_EQ(test::PermissionBits(one.path), one.mode) << one.path;

    // Another user runs the program, reads the record and lists the menu entries.
    const orvane::test::OtherUser other;
    if (other.Unavailable().empty()) {
        EXPECT_EQ(other.Do("'" + JoinPath(install, "OVraid5DS.exe") + "'"), 0);
        EXPECT_EQ(other.Do("grep -q 'Orvane for RAID 5' '" +
                           JoinPath(folders::MachineStoreFolder(), "classes.ini") + "'"),
                  0);
        EXPECT_EQ(other.Do("ls '" + menu + "' | grep -q Linearizer"), 0);
    }

    uninstall::RemoveInstallation(install);
    const std::vector<std::string> before{"opt", "usr",     "usr/local",     "usr/local/share",
                                          "var", "var/lib", "var/lib/orvane"};
    EXPECT_EQ(FoldersBelow(root.Path()), before)
        << "the folders setup made are gone, those that were there stay, and the store";
    EXPECT_EQ(test::PermissionBits(root / "opt"), 0711u);
    EXPECT_EQ(test::PermissionBits(root / "usr/local/share"), 0711u);
    EXPECT_TRUE(RecordedMadeFolders().empty());
}

} // namespace
} // namespace orvane::setup
