// ext4's checksummed metadata on a real filesystem (mkfs.ext4 -d): the descriptor table names
// its block, and every inode in use names its own number through its checksum.

#include "TempFolder.h"
#include "orvane/ondisk/ExtMetadata.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using namespace orvane::ondisk;
using orvane::test::ReadWholeFile;
using orvane::test::TempFolder;
using orvane::test::WriteWholeFile;

namespace {

class ExtMetadataTest : public ::testing::TestWithParam<int> {};

TEST_P(ExtMetadataTest, InodesNameTheirOwnNumbers) {
    const int blockSize = GetParam();
    TempFolder folder;
    const std::string content = folder.File("content");
    ASSERT_EQ(std::system(("mkdir -p " + content + "/a/b").c_str()), 0);
    for (int i = 0; i < 40; ++i) {
        WriteWholeFile(content + "/a/file" + std::to_string(i), std::vector<std::byte>(3000 + i));
    }
    const std::string image = folder.File("fs.img");
    const std::string command = "truncate -s 64M " + image + " && mkfs.ext4 -q -F -b " +
                                std::to_string(blockSize) + " -d " + content + " " + image +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "mkfs.ext4 with -d is not available";
    }
    const std::vector<std::byte> bytes = ReadWholeFile(image);
    const ByteView all(bytes.data(), bytes.size());
    const auto sb = ParseExtSuperblock(all.Sub(1024, 1024));
    ASSERT_TRUE(sb);
    ASSERT_TRUE(sb->MetadataCsum());
    EXPECT_EQ(sb->VolumeByte(), 1024u);
    const ExtMetadata meta(*sb);

    // The primary descriptor table follows the superblock's block.
    const std::uint64_t tableByte = (sb->firstDataBlock + 1) * std::uint64_t{sb->blockSize};
    const auto index = meta.DescriptorBlockIndex(all.Sub(tableByte, sb->blockSize));
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, 0u);
    const std::vector<std::uint64_t> tables =
        meta.InodeTables(all.Sub(tableByte, sb->blockSize), 0);
    // Only the groups the filesystem has: 8 of 1 KiB-block groups, 1 of 4 KiB blocks (the
    // table's block has room for 16 and 64 descriptors).
    EXPECT_EQ(tables.size(), std::min<std::uint64_t>(sb->Groups(), meta.DescriptorsPerBlock()));
    EXPECT_EQ(tables.size(), blockSize == 1024 ? 8u : 1u);
    for (const std::uint64_t table : tables) {
        EXPECT_GT(table, 0u);
        EXPECT_LT(table, sb->blocksCount);
    }
    // A block that is not a descriptor table (the superblock's own) is not taken for one.
    EXPECT_FALSE(meta.DescriptorBlockIndex(all.Sub(tableByte + 7 * sb->blockSize, sb->blockSize)));

    // Every inode found anywhere in the image sits exactly where its number puts it.
    int found = 0;
    for (std::size_t at = 0; at + sb->inodeSize <= bytes.size(); at += sb->inodeSize) {
        const auto number = meta.InodeNumber(all.Sub(at, sb->inodeSize));
        if (!number) {
            continue;
        }
        const std::uint64_t group = (*number - 1) / sb->inodesPerGroup;
        const std::uint64_t slot = (*number - 1) % sb->inodesPerGroup;
        ASSERT_LT(group, tables.size());
        if (at != tables[group] * sb->blockSize + slot * sb->inodeSize) {
            continue; // a copy in the journal
        }
        ++found;
    }
    EXPECT_GE(found, 43); // root, the journal, lost+found, a, b and 40 files

    // A damaged inode names no number.
    std::vector<std::byte> copy(bytes.begin() + tables[0] * sb->blockSize + sb->inodeSize,
                                bytes.begin() + tables[0] * sb->blockSize + 2 * sb->inodeSize);
    ASSERT_TRUE(meta.InodeNumber(ByteView(copy.data(), copy.size())));
    copy[0x40] ^= std::byte{1};
    EXPECT_FALSE(meta.InodeNumber(ByteView(copy.data(), copy.size())));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, ExtMetadataTest, ::testing::Values(1024, 4096));

} // namespace
