// setup as a real child process: the binding failures end it with status 0 and their
// message (message boxes go to stderr as "[caption] text") and leave the install record as
// they found it, and a whole run through the driver, which presses Next, ends in an orderly
// exit with status 0, in the language of the locale.
#include "SetupTestSupport.h"
#include "platform/Folders.h"
#include "platform/Store.h"
#include "setup/InstallPaths.h"
#include "setup/InstallRecord.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace orvane::setup
