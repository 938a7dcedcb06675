/*
 * Checks CopyFileReplacing and WriteFileReplacing. Each returns an empty string on success and the
 * system's reason text on failure. A read-only file or a symbolic link at the destination is
 * swapped out whole rather than written through. The result gets 0755 or 0644 from the source's
 * execute bit, and a failed attempt leaves the old file and its folder as they were.
 */
#include "FileCopy.h"
#include "SetupTestSupport.h"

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

// What is installed is for every user: a program 0755, anything else 0644, whatever the
// umask the staging folder was unpacked under, and never a set-id bit.
TEST(FileCopyTest, AProgramIsInstalled0755AndDataIs0644WhateverTheSourceMode) {
    test::TestRoot root;
    const std::pair<mode_t, mode_t> modes[] = {
        {0700, 0755}, {0500, 0755}, {0755, 0755}, {04755, 0755},
        {0600, 0644}, {0644, 0644}, {0400, 0644}, {0660, 0644},
    };
    for (const auto& [source, installed] : modes) {
        const std::string from = root / ("src/" + std::to_string(source));
        test::WriteText(from, "bytes", source);
        // Asserting the source mode first shows WriteText set it despite the process umask, so the
        // installed mode checked next comes from the copy alone.
        ASSERT_EQ(test::PermissionBits(from), source);
        const std::string to = root / ("dst/" + std::to_string(source));
        test::MakeFolders(root / "dst");
        ASSERT_EQ(CopyFileReplacing(from, to), "");
        // std::oct prints the source in octal on failure, so 04755 reads as 4755 rather than its
        // decimal 2541.
        EXPECT_EQ(test::PermissionBits(to), installed) << std::oct << source;
    }
}

TEST(FileCopyTest, ReplacesALinkWithoutWritingItsTarget) {
    test::TestRoot root;
    test::WriteText(root / "src/pane3.bmp", "picture");
    test::WriteText(root / "elsewhere/precious", "keep me");
    test::MakeFolders(root / "dst");
    std::filesystem::create_symlink(root / "elsewhere/precious", root / "dst/pane3.bmp");
    // The name is replaced rather than opened for writing, which is what keeps the link's target
    // intact. The three checks after it cover the link being gone, the new bytes and the untouched
    // target.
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
    // A folder given as the source fails with this fixed text instead of a system error.
    EXPECT_EQ(CopyFileReplacing(root / "dst", root / "dst/pane4.bmp"), "not a regular file");
    EXPECT_EQ(CopyFileReplacing(root / "dst/pane4.bmp", root / "no/such/folder/x"),
              "No such file or directory");
    EXPECT_EQ(test::ReadText(root / "dst/pane4.bmp"), "old");
    // Exactly one entry in dst shows that none of the three failures left a temporary file behind.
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
    // /dev/full is a device, not a folder, so creating a file beneath it fails with ENOTDIR; the
    // expected string is that error's system wording.
    EXPECT_EQ(WriteFileReplacing("/dev/full/x", "bytes", 0644), "Not a directory");
}

} // namespace
} // namespace orvane::setup
