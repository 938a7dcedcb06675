// setup as a real child process: the binding failures end it with status 0 and their
// message (message boxes go to stderr as "[caption] text") and leave the install record as
// they found it, and a whole run through the driver, which presses Next, ends in an orderly
// exit with status 0, in the language of the locale.
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "OtherUser.h"
#include "ScopedEnvironment.h"
#include "SetupTestSupport.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"
#include "uninstall/Uninstaller.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

class SetupProcessTest : public testing::Test {
protected:
    // A folder holding setup.exe (or the driver) and, if given, a library as
    // "TextPickRWD5.dll".
    std::string Package(const std::string& program, const std::string& library) {
        const std::string folder = root_ / "package";
        test::CopyProgram(program, folder, "setup.exe");
        if (!library.empty())
            test::CopyProgram(library, folder, "TextPickRWD5.dll");
        return folder;
    }

    test::ChildResult RunSetup(const std::string& folder) {
        return test::RunChild(folder + "/setup.exe", {}, folder);
    }

    static void ExpectOrderlyEnd(const test::ChildResult& result) {
        EXPECT_TRUE(result.exitedNormally) << result.standardError;
        EXPECT_EQ(result.exitCode, 0) << result.standardError;
    }

    // A run that did not install leaves no record behind when there was none.
    static void ExpectNoRecord() {
        EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kRecordKey))
            << test::RecordValue("FilePath").value_or("");
    }

    test::TestRoot root_;
};

TEST_F(SetupProcessTest, AMissingLibraryEndsSetupOnThePathScreen) {
    const test::ChildResult result = RunSetup(Package(ORVANE_SETUP_PROGRAM, ""));
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find(
                  "[Orvane] Parsing dll file TextPick.dll not Found, Unable to continue Further\n"),
              std::string::npos)
        << result.standardError;
    ExpectNoRecord();
    EXPECT_FALSE(test::Exists(DefaultInstallPath()));
}

TEST_F(SetupProcessTest, AnEarlierRecordIsLeftAsItWasWhenSetupEndsEarly) {
    const std::string earlier = root_ / "opt/Orvane for RAID 5";
    test::MakeFolders(earlier);
    WriteFinalValues(earlier);
    test::WriteRecordValue("Language", "French");
    const test::ChildResult result = RunSetup(Package(ORVANE_SETUP_PROGRAM, ""));
    ExpectOrderlyEnd(result);
    EXPECT_EQ(test::RecordValue("FilePath"), earlier);
    EXPECT_EQ(test::RecordValue("Language"), "French");
    EXPECT_EQ(test::RecordValue("PRDCODE"), "RW5");
}

TEST_F(SetupProcessTest, ALibraryWithoutGetMsgEndsSetup) {
    const test::ChildResult result =
        RunSetup(Package(ORVANE_SETUP_PROGRAM, ORVANE_NO_EXPORT_LIBRARY));
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Locate Module\n"), std::string::npos)
        << result.standardError;
    ExpectNoRecord();
}

TEST_F(SetupProcessTest, AMessageFailingWhileBindingEndsSetupBeforeAnythingIsCopied) {
    const std::string package = Package(ORVANE_SETUP_PROGRAM, test::BuiltLibrary());
    test::WriteText(StartupCataloguePath(package), "0 a\n1 b\n2 c\n4 e\n5 f\n8 x\n9 y\n92 z\n");
    const test::ChildResult result = RunSetup(package);
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Parse Text\n"), std::string::npos)
        << result.standardError;
    ExpectNoRecord();
    EXPECT_FALSE(test::Exists(DefaultInstallPath()));
}

TEST_F(SetupProcessTest, ADamagedStoreLeavesNoLanguageAndEndsSetup) {
    // A store file that cannot be parsed takes no writes: the splash cannot set Language.
    const std::string classes = folders::UserStoreFolder() + "/classes.ini";
    test::WriteText(classes, "[OrvaneRWD5]\nFilePath=\"never closed\n");
    const test::ChildResult result = RunSetup(Package(ORVANE_SETUP_PROGRAM, test::BuiltLibrary()));
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to determine Language Key\n"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(test::ReadText(classes), "[OrvaneRWD5]\nFilePath=\"never closed\n");
}

TEST_F(SetupProcessTest, AMessageFailingOnTheProgressScreenEndsSetupBeforeTheWorker) {
    const std::string package = root_ / "package";
    test::FillStagingFolder(package);
    test::CopyProgram(ORVANE_SETUP_DRIVER, package, "setup.exe");
    // Binding messages 0 to 5 answer; message 8 (base + 2) does not.
    test::WriteText(StartupCataloguePath(package), "0 a\n1 b\n2 c\n3 d\n4 e\n5 f\n9 y\n92 z\n");
    const test::ChildResult result = test::RunChild(package + "/setup.exe", {}, root_.Path());
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Parse Text\n"), std::string::npos)
        << result.standardError;
    ExpectNoRecord();
    EXPECT_TRUE(IsFolder(DefaultInstallPath())) << "Next made the folder";
    EXPECT_FALSE(test::Exists(JoinPath(DefaultInstallPath(), "OVraid5DS.exe")));
}

TEST_F(SetupProcessTest, AWholeRunEndsWithStatusZeroAfterTheWorker) {
    // Started from elsewhere: the files come from the folder setup is in, not the current one.
    const std::string staging = root_ / "unpacked";
    test::FillStagingFolder(staging);
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging, "setup.exe");
    const test::ChildResult result =
        test::RunChild(staging + "/setup.exe", {}, root_.Path(), {{"LANG", "en_US.UTF-8"}});
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Do you want shortcuts"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("Unable"), std::string::npos) << result.standardError;
    EXPECT_EQ(test::RecordValue("FilePath"), DefaultInstallPath());
    EXPECT_EQ(test::RecordValue("PRDTYPE"), "OVRW5");
    EXPECT_EQ(test::ReadText(JoinPath(DefaultInstallPath(), "DriveSurvey.exe")),
              test::StagedContent("DriveSurvey.exe"));
    EXPECT_EQ(test::RecordValue("Language"), "English");
    EXPECT_TRUE(test::Exists(JoinPath(folders::WindowsFolder(), "UninstallOVRaid5.exe")));
    EXPECT_TRUE(test::Exists(staging + "/setup.exe")) << "the folder setup ran from stays whole";
}

TEST_F(SetupProcessTest, AFrenchLocaleGivesTheFrenchTexts) {
    const std::string staging = root_ / "unpacked";
    test::FillStagingFolder(staging);
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging, "setup.exe");
    const test::ChildResult result = test::RunChild(staging + "/setup.exe", {}, staging,
                                                    {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", ""}});
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Voulez-vous des raccourcis"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(test::RecordValue("Language"), "French");
    EXPECT_EQ(test::RecordValue("FilePath"), DefaultInstallPath());
}

// Root runs setup and the uninstaller with the environment of the user who called sudo. That
// user pointed their menu folder and their desktop at a folder of root's: nothing may be made
// or removed there; root's own places get the entries.
TEST_F(SetupProcessTest, AsRootTheCallersFoldersAreNeverUsed) {
    const orvane::test::OtherUser other;
    if (!other.Unavailable().empty())
        GTEST_SKIP() << other.Unavailable();
    ::chmod(root_.Path().c_str(), 0755);
    const std::string home = "/home/" + other.Name();
    const std::string homeHere = root_ / home.substr(1); // every folder lives under ORVANE_ROOT
    test::MakeFolders(homeHere);
    ::chown(homeHere.c_str(), other.Uid(), other.Gid());
    const std::string rootsFolder = root_ / "roots-own";
    test::WriteText(rootsFolder + "/Orvane/Uninstall Raid5.desktop", "root's own file");
    ASSERT_EQ(other.Do("mkdir -p " + homeHere + "/.local/share " + homeHere + "/.config && ln -s " +
                       rootsFolder + " " + homeHere + "/.local/share/applications && ln -s " +
                       rootsFolder + " " + homeHere +
                       "/desk && printf 'XDG_DESKTOP_DIR=\"%s\"\\n' " + home + "/desk > " +
                       homeHere + "/.config/user-dirs.dirs"),
              0);
    const std::map<std::string, std::string> callers{{"HOME", home},
                                                     {"XDG_DATA_HOME", home + "/.local/share"},
                                                     {"XDG_CONFIG_HOME", home + "/.config"},
                                                     {"XDG_STATE_HOME", home + "/.local/state"},
                                                     {"XDG_DESKTOP_DIR", home + "/desk"}};

    const std::string staging = root_ / "unpacked";
    test::FillStagingFolder(staging);
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging, "setup.exe");
    ExpectOrderlyEnd(test::RunChild(staging + "/setup.exe", {}, staging, callers));
    EXPECT_TRUE(test::ReadDesktopFile(
        root_ / "usr/local/share/applications/Orvane/Orvane RAID5 Linearizer.desktop"));
    const auto entriesIn = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            names.push_back(entry.path().lexically_relative(folder).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> untouched{"Orvane", "Orvane/Uninstall Raid5.desktop"};
    EXPECT_EQ(entriesIn(rootsFolder), untouched);
    EXPECT_FALSE(test::Exists(homeHere + "/.local/state"));

    test::ChildResult removed = test::RunChild(ORVANE_UNINSTALL_PROGRAM, {}, root_.Path(), callers);
    ExpectOrderlyEnd(removed); // asks first; the default answer is No
    {
        // The removal itself, as root with the caller's environment still set.
        std::list<orvane::test::ScopedEnvironment> environment;
        for (const auto& [name, value] : callers)
            environment.emplace_back(name, value);
        uninstall::RemoveInstallation(DefaultInstallPath());
    }
    EXPECT_EQ(entriesIn(rootsFolder), untouched);
    EXPECT_EQ(test::ReadText(rootsFolder + "/Orvane/Uninstall Raid5.desktop"), "root's own file");
    EXPECT_FALSE(test::Exists(root_ / "usr/local/share/applications/Orvane"));
}

} // namespace
} // namespace orvane::setup
