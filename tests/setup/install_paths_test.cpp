/*
 * Checks how the installation path is formed: the product folder name is joined to a chosen
 * folder. The default comes from the program files folder unless the machine store names another,
 * and ParentFolder gives the parent of a path.
 */
#include "InstallPaths.h"
#include "SetupTestSupport.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"

#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

struct FormCase {
    const char* folder;
    const char* installPath;
};

// Names each case in gtest output; an empty folder prints as "empty" so its case does not show
// blank.
void PrintTo(const FormCase& c, std::ostream* out) {
    *out << (*c.folder == '\0' ? "empty" : c.folder);
}

class FormInstallPathTest : public testing::TestWithParam<FormCase> {};

TEST_P(FormInstallPathTest, AddsTheProductFolderWithOneSeparator) {
    EXPECT_EQ(FormInstallPath(GetParam().folder), GetParam().installPath);
}

// The root and a trailing slash both end up with one separator, and an empty folder is treated as
// the root.
INSTANTIATE_TEST_SUITE_P(Folders, FormInstallPathTest,
                         testing::Values(FormCase{"/", "/Orvane for RAID 5"},
                                         FormCase{"/Apps", "/Apps/Orvane for RAID 5"},
                                         FormCase{"/Apps/", "/Apps/Orvane for RAID 5"},
                                         FormCase{"", "/Orvane for RAID 5"}));

TEST(InstallPathsTest, ProgramFilesComeFromTheMachineStoreWhenSet) {
    test::TestRoot root;
    EXPECT_EQ(ProgramFilesDir(), folders::ProgramFilesFolder());
    EXPECT_EQ(DefaultInstallPath(), folders::ProgramFilesFolder() + "/Orvane for RAID 5");

    ASSERT_TRUE(store::WriteString(store::Root::LocalMachine,
                                   "Software\\Microsoft\\Windows\\CurrentVersion",
                                   "ProgramFilesDir", root / "Programs"));
    EXPECT_EQ(DefaultInstallPath(), root / "Programs/Orvane for RAID 5");
}

TEST(InstallPathsTest, ParentFolderKeepsTheRoot) {
    EXPECT_EQ(ParentFolder("/a/b"), "/a");
    EXPECT_EQ(ParentFolder("/a/b/"), "/a");
    // The parent of a top-level folder is "/", not an empty string.
    EXPECT_EQ(ParentFolder("/a"), "/");
}

} // namespace
} // namespace orvane::setup
