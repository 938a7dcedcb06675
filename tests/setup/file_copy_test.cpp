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
    ASSERT_TRUE(CopyFileReplacing(root / "src/OVraid5.exe", root / "dst/OVraid5.exe"));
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
    ASSERT_TRUE(CopyFileReplacing(root / "src/pane3.bmp", root / "dst/pane3.bmp"));
    EXPECT_FALSE(std::filesystem::is_symlink(root / "dst/pane3.bmp"));
    EXPECT_EQ(test::ReadText(root / "dst/pane3.bmp"), "picture");
    EXPECT_EQ(test::ReadText(root / "elsewhere/precious"), "keep me");
}

TEST(FileCopyTest, AFailedCopyLeavesTheDestinationAlone) {
    test::TestRoot root;
    test::WriteText(root / "dst/pane4.bmp", "old");
    EXPECT_FALSE(CopyFileReplacing(root / "src/missing.bmp", root / "dst/pane4.bmp"));
    EXPECT_FALSE(CopyFileReplacing(root / "dst", root / "dst/pane4.bmp")) << "not a file";
    EXPECT_FALSE(CopyFileReplacing(root / "dst/pane4.bmp", root / "no/such/folder/x"));
    EXPECT_EQ(test::ReadText(root / "dst/pane4.bmp"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "dst"),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace orvane::setup
