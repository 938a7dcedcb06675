#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>
#include <optional>

namespace orvane::ondisk {

// An XFS superblock (big-endian). A copy opens every allocation group; the AG headers after
// it (AGF, AGI, AGFL) name their group, and every metadata block of a version 5 filesystem
// carries its own address and the filesystem's UUID.
struct XfsSuperblock {
    std::uint32_t blockSize = 0;
    std::uint64_t dataBlocks = 0;
    std::uint32_t agBlocks = 0;
    std::uint32_t agCount = 0;
    std::uint32_t sectorSize = 0;
    std::uint32_t inodeSize = 0;
    std::uint8_t inodesPerBlockLog = 0;
    std::uint8_t agBlocksLog = 0;
    std::uint8_t version = 0; // 4 or 5
    std::uint32_t dirBlockSize = 0;
    std::uint8_t uuid[16] = {};

    std::uint64_t AgByte(std::uint32_t ag) const {
        return std::uint64_t{ag} * agBlocks * blockSize;
    }
    // Byte of the filesystem where inode `inode` sits: the inode number packs the group, the
    // block within it and the slot within the block.
    std::uint64_t InodeByte(std::uint64_t inode) const;
    std::uint64_t VolumeBytes() const { return dataBlocks * blockSize; }
};

std::optional<XfsSuperblock> ParseXfsSuperblock(ByteView sector);

// What one sector-aligned XFS structure says about its own place.
struct XfsPlace {
    enum class Kind { AgHeader, Block, Inode } kind = Kind::Block;
    std::uint64_t volumeByte = 0;
};

// Recognises, at the start of `bytes`, a version 5 metadata block (btree, directory: its own
// disk address) or a version 3 inode (its own number), with UUID and CRC checked, or a
// version 4 AG header (its group number), and says where it belongs. Version 5 AG headers
// are left out: their CRCs sit at offsets that vary between versions, and without a CRC the
// XOR of an odd number of headers (a RAID 5 parity block) looks like a header of another group.
std::optional<XfsPlace> XfsSelfPlace(ByteView bytes, const XfsSuperblock& sb);

} // namespace orvane::ondisk
