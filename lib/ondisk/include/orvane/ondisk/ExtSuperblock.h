#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>
#include <optional>

namespace orvane::ondisk {

// An ext2/3/4 superblock or one of its backups (1024 bytes). Backups sit at the start of
// groups 0, 1 and the powers of 3, 5 and 7 (sparse_super) and each names its own group.
struct ExtSuperblock {
    std::uint32_t blockSize = 0; // 1024 << s_log_block_size
    std::uint32_t blocksPerGroup = 0;
    std::uint32_t firstDataBlock = 0; // 1 with 1 KiB blocks, else 0
    std::uint64_t blocksCount = 0;
    std::uint16_t groupNumber = 0; // s_block_group_nr: the group holding this copy
    std::uint8_t uuid[16] = {};
    std::uint32_t inodesCount = 0;
    std::uint32_t inodesPerGroup = 0;
    std::uint16_t inodeSize = 128;
    std::uint16_t descSize = 32;
    std::uint32_t roCompat = 0;
    std::uint32_t incompat = 0;
    std::uint32_t checksumSeed = 0; // s_checksum_seed, used with the csum_seed feature

    bool MetadataCsum() const { return (roCompat & 0x400) != 0; }
    bool GdtCsum() const { return (roCompat & 0x10) != 0; }
    std::uint64_t Groups() const {
        return (blocksCount - firstDataBlock + blocksPerGroup - 1) / blocksPerGroup;
    }

    // Byte of the filesystem where this copy belongs: 1024 for the primary superblock,
    // otherwise the first byte of its group (with 4 KiB blocks, group 3 of 32768-block groups
    // starts at byte 3 x 32768 x 4096).
    std::uint64_t VolumeByte() const;
    std::uint64_t VolumeBytes() const { return blocksCount * blockSize; }
};

// Parses the 1024 bytes at the start of `bytes`. Checks the magic 0xEF53 and that the sizes
// agree with one another, so that a stray 53 EF in file data is not taken for a superblock.
std::optional<ExtSuperblock> ParseExtSuperblock(ByteView bytes);

} // namespace orvane::ondisk
