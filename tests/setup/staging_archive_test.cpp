// The setup package as a user gets it: orvane-setup.run, a self-extracting installer. Run, it
// unpacks into a private temporary folder, starts setup there and removes that folder (and
// nothing else) when setup ends; "--extract DIR" only unpacks ovsetupdir with every file setup
// copies, and a run from there installs the real programs.
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "SetupTestSupport.h"
#include "orvane/platform/Folders.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane::setup {
namespace {

class StagingArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::Exists(ORVANE_STAGING_ARCHIVE))
            GTEST_SKIP() << "no " << ORVANE_STAGING_ARCHIVE
                         << ": this build does not make the raid program, the probe or the "
                            "artwork, so orvane_staging is not built by default";
        const test::ChildResult unpacked = test::RunChild(
            "sh", {ORVANE_STAGING_ARCHIVE, "--extract", root_ / "by-hand"}, root_.Path());
        ASSERT_EQ(unpacked.exitCode, 0) << unpacked.standardError;
        staging_ = root_ / "by-hand/ovsetupdir";
    }

    test::TestRoot root_;
    std::string staging_;
};

TEST_F(StagingArchiveTest, HoldsEveryFileSetupNeedsAndNoEmptyOne) {
    std::vector<std::string> names{"setup.exe", "TervixEnglish.dat", "TervixFrench.dat"};
    for (const InstallFileRow& row : kInstallFileTable)
        names.emplace_back(row.name);
    for (const std::string_view program : kCommandLinePrograms)
        names.emplace_back(program);
    for (const std::string& name : names) {
        const std::string path = JoinPath(staging_, name);
        ASSERT_TRUE(test::Exists(path)) << name;
        EXPECT_FALSE(test::ReadText(path).empty()) << name;
        const bool runnable = name.ends_with(".exe") || name.ends_with(".dll") ||
                              name.ends_with(".bat") || name.find('.') == std::string::npos;
        EXPECT_EQ(test::PermissionBits(path), runnable ? 0755u : 0644u) << name;
    }
    EXPECT_EQ(test::ReadText(JoinPath(staging_, "OVraid5.exe")),
              test::ReadText(JoinPath(staging_, "OVraid5DS.exe")))
        << "the second main program is the raid program under its second name";
    EXPECT_EQ(test::ReadText(JoinPath(staging_, "drvreset.bat")).rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_EQ(test::ReadText(JoinPath(staging_, "OrvaneHelp.chm")).rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(test::ReadText(JoinPath(staging_, "pane1a.bmp")).rfind("BM", 0), 0u);
    EXPECT_EQ(test::ReadText(JoinPath(staging_, "MOTION.avi")).substr(8, 4), "AVI ");
}

// Run as a user runs it: setup unpacks into a folder of its own under TMPDIR (here it ends at
// once, its store being damaged), and that folder is gone afterwards; no record is left.
TEST_F(StagingArchiveTest, RunItselfItCleansUpOnlyItsOwnFolder) {
    const std::string tmp = root_ / "tmp";
    test::MakeFolders(tmp);
    test::MakeFolders(root_ / "runtime");
    ::chmod((root_ / "runtime").c_str(), 0700);
    test::WriteText(tmp + "/someone else's file", "stays");
    test::WriteText(folders::UserStoreFolder() + "/classes.ini", "[OrvaneRWD5]\nFilePath=\"x\n");
    const test::ChildResult run =
        test::RunChild("sh", {ORVANE_STAGING_ARCHIVE}, root_.Path(),
                       {{"TMPDIR", tmp}, {"XDG_RUNTIME_DIR", root_ / "runtime"}});
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("[Orvane] Unable to determine Language Key"),
              std::string::npos)
        << run.standardError;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"someone else's file"});
    // The folder unpacked by hand is never touched.
    EXPECT_TRUE(test::Exists(staging_ + "/setup.exe"));
}

TEST_F(StagingArchiveTest, ARunFromTheUnpackedFolderInstallsTheProduct) {
    // The driver stands in for a user pressing Next; it loads the package's own library.
    test::CopyProgram(ORVANE_SETUP_DRIVER, staging_, "setup-with-next.exe");
    const test::ChildResult result =
        test::RunChild(JoinPath(staging_, "setup-with-next.exe"), {}, staging_);
    EXPECT_EQ(result.exitCode, 0) << result.standardError;
    EXPECT_EQ(result.standardError.find("Unable"), std::string::npos) << result.standardError;
    EXPECT_EQ(test::RecordValue("FilePath"), DefaultInstallPath());
    for (const char* name : {"OVraid5DS.exe", "DriveSurvey.exe", "pane1a.bmp", "MOTION.avi"})
        EXPECT_EQ(test::ReadText(JoinPath(DefaultInstallPath(), name)),
                  test::ReadText(JoinPath(staging_, name)))
            << name;
    EXPECT_EQ(test::PermissionBits(JoinPath(DefaultInstallPath(), "OVraid5DS.exe")), 0755u);
    // The command-line programs run from the installation folder as installed.
    for (const std::string_view program : kCommandLinePrograms) {
        const test::ChildResult help = test::RunChild(
            JoinPath(DefaultInstallPath(), std::string(program)), {"--help"}, root_.Path());
        EXPECT_EQ(help.exitCode, 0) << program << ": " << help.standardError;
        EXPECT_NE(help.standardOutput.find("Usage"), std::string::npos) << program;
    }
    EXPECT_TRUE(test::ReadDesktopFile(
        JoinPath(folders::ProgramsFolder(), "Orvane/Orvane RAID5 Linearizer.desktop")));
    EXPECT_TRUE(test::ReadDesktopFile(
        JoinPath(folders::ProgramsFolder(), "Orvane/Uninstall Raid5.desktop")));
}

} // namespace
} // namespace orvane::setup
