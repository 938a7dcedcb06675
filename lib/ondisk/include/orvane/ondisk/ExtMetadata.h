#pragma once

#include "orvane/ondisk/ByteView.h"
#include "orvane/ondisk/ExtSuperblock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::ondisk {

// The checksummed metadata of ext4 (metadata_csum, or gdt_csum for the descriptors): group
// descriptor blocks, whose checksums include each descriptor's group number, and inodes,
// whose checksums are seeded with the inode's own number. Both therefore say where they
// belong once the checksum is solved for that number.
class ExtMetadata {
public:
    explicit ExtMetadata(const ExtSuperblock& sb);

    // True when this filesystem's descriptors carry checksums.
    bool HasDescriptorChecksums() const { return sb_.MetadataCsum() || sb_.GdtCsum(); }

    // When `block` (blockSize bytes) is block k of the group descriptor table, returns k:
    // its first descriptors must hold their checksums for groups k x perBlock, + 1, ...
    std::optional<std::uint32_t> DescriptorBlockIndex(ByteView block) const;

    // First block of the inode table of each group whose descriptor is in `block`, block
    // blockIndex of the descriptor table: only the groups the filesystem has (a table's last
    // block holds unused descriptor slots, often zero, which name no inode table).
    std::vector<std::uint64_t> InodeTables(ByteView block, std::uint32_t blockIndex) const;
    std::uint32_t DescriptorsPerBlock() const { return sb_.blockSize / sb_.descSize; }

    // The number of the inode at the start of `inode` (inodeSize bytes), solved from its
    // checksum (metadata_csum only), when it looks like an inode in use and the number is one
    // the filesystem has.
    std::optional<std::uint32_t> InodeNumber(ByteView inode) const;

    const ExtSuperblock& Superblock() const { return sb_; }

private:
    bool DescriptorValid(ByteView desc, std::uint32_t group) const;
    std::uint32_t InodeChecksum(ByteView inode, std::uint32_t number) const;

    ExtSuperblock sb_;
    std::uint32_t seed_ = 0;
    bool solvable_ = false;
    int solveBits_ = 32;
    // Rows of the inverse of the map from inode number to checksum change (over GF(2)).
    std::array<std::uint32_t, 32> inverse_{};
};

} // namespace orvane::ondisk
