// setup as a real child process: the binding failures end it with status 0 and their
// message (message boxes go to stderr as "[caption] text"), and a whole run through the
// driver, which presses Next, ends in an orderly exit with status 0.
#include "SetupTestSupport.h"
#include "platform/Folders.h"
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

    static void ExpectStartupRecord() {
        EXPECT_EQ(test::RecordValue("FilePath"), StartupCataloguePath());
        EXPECT_EQ(test::RecordValue("Language"), "English");
        EXPECT_FALSE(test::RecordValue("PRDCODE"));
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
    ExpectStartupRecord();
    EXPECT_FALSE(test::Exists(DefaultInstallPath()));
}

TEST_F(SetupProcessTest, ALibraryWithoutGetMsgEndsSetup) {
    const test::ChildResult result =
        RunSetup(Package(ORVANE_SETUP_PROGRAM, ORVANE_NO_EXPORT_LIBRARY));
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Locate Module\n"), std::string::npos)
        << result.standardError;
    ExpectStartupRecord();
}

TEST_F(SetupProcessTest, AMessageFailingWhileBindingEndsSetupBeforeAnythingIsCopied) {
    test::WriteText(StartupCataloguePath(), "0 a\n1 b\n2 c\n4 e\n5 f\n8 x\n9 y\n92 z\n");
    const test::ChildResult result = RunSetup(Package(ORVANE_SETUP_PROGRAM, test::BuiltLibrary()));
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Parse Text\n"), std::string::npos)
        << result.standardError;
    ExpectStartupRecord();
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
    test::FillStagingFolder(folders::StagingFolder());
    // Binding messages 0 to 5 answer; message 8 (base + 2) does not.
    test::WriteText(StartupCataloguePath(), "0 a\n1 b\n2 c\n3 d\n4 e\n5 f\n9 y\n92 z\n");
    const std::string package = Package(ORVANE_SETUP_DRIVER, test::BuiltLibrary());
    const test::ChildResult result =
        test::RunChild(package + "/setup.exe", {}, folders::StagingFolder());
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Unable to Parse Text\n"), std::string::npos)
        << result.standardError;
    ExpectStartupRecord();
    EXPECT_TRUE(IsFolder(DefaultInstallPath())) << "Next made the folder";
    EXPECT_FALSE(test::Exists(JoinPath(DefaultInstallPath(), "OVraid5DS.exe")));
}

TEST_F(SetupProcessTest, AWholeRunEndsWithStatusZeroAfterTheWorker) {
    const std::string staging = folders::StagingFolder();
    test::FillStagingFolder(staging);
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging, "setup.exe");
    const test::ChildResult result = test::RunChild(staging + "/setup.exe", {}, staging);
    ExpectOrderlyEnd(result);
    EXPECT_NE(result.standardError.find("[Orvane] Do you want shortcuts"), std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("Unable"), std::string::npos) << result.standardError;
    EXPECT_EQ(test::RecordValue("FilePath"), DefaultInstallPath());
    EXPECT_EQ(test::RecordValue("PRDTYPE"), "OVRW5");
    EXPECT_EQ(test::ReadText(JoinPath(DefaultInstallPath(), "DriveSurvey.exe")),
              test::StagedContent("DriveSurvey.exe"));
    EXPECT_TRUE(test::Exists(JoinPath(folders::WindowsFolder(), "UninstallOVRaid5.exe")));
}

} // namespace
} // namespace orvane::setup
