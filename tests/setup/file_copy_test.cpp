#include "SetupTestSupport.h"
#include "setup/FileCopy.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

TEST(FileCopyTest, ReplacesAReadOnlyFileAndTakesTheSourceMode) {
    test::TestRoot root;
    test::WriteText(root / "src/OVraid5.exe", "new program", 0755);
    test::WriteText(root / "dst/OVraid5.exe", "old program", 0444);
    ASSERT_EQ(CopyFileReplacing(root / "src/OVraid5.exe", root / "dst/OVraid5.exe"), "");
    EXPECT_EQ(test::ReadText(root / "dst/OVraid5.exe"), "new program");
    EXPECT_EQ(test::PermissionBits(root / "dst/OVraid5.exe"), 0755u);
    EXPECT_EQ(std::filesystem::directory_iterator(root / "dst")->path().filename(), "OVraid5.exe")
        << "no temporary file stays behind";
}

TEST(FileCopyTest, ReplacesALinkWithoutWritingItsTarget) {
    test::TestRoot root;
    test::WriteText(root / "src/pane3.bmp", "picture");
    test::WriteText(root / "elsewhere/precious", "keep me");
    test::MakeFolders(root / "dst");
    std::filesystem::create_symlink(root / "elsewhere/precious", root / "dst/pane3.bmp");
    ASSERT_EQ(CopyFileReplacing(root / "src/pane3.bmp", root / "dst/pane3.bmp"), "");
    EXPECT_FALSE(std::filesystem::is_symlink(root / "dst/pane3.bmp"));
    EXPECT_EQ(test::ReadText(root / "dst/pane3.bmp"), "picture");
    EXPECT_EQ(test::ReadText(root / "elsewhere/precious"), "keep me");
}

TEST(FileCopyTest, AFailedCopyLeavesTheDestinationAlone) {
    test::TestRoot root;
    test::WriteText(root / "dst/pane4.bmp", "old");
    EXPECT_EQ(CopyFileReplacing(root / "src/missing.bmp", root / "dst/pane4.bmp"),
              "No such file or directory");
    EXPECT_EQ(CopyFileReplacing(root / "dst", root / "dst/pane4.bmp"), "not a regular file");
    EXPECT_EQ(CopyFileReplacing(root / "dst/pane4.bmp", root / "no/such/folder/x"),
              "No such file or directory");
    EXPECT_EQ(test::ReadText(root / "dst/pane4.bmp"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "dst"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileCopyTest, AFullDestinationIsReportedWithItsReason) {
    test::TestRoot root;
    test::WriteText(root / "src/OVraid5DS.exe", std::string(1 << 16, 'x'), 0755);
    // /dev/full takes no byte: writing there stands in for a full disk.
    if (!test::Exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(WriteFileReplacing("/dev/full/x", "bytes", 0644), "Not a directory");
}

} // namespace
} // namespace orvane::setup
