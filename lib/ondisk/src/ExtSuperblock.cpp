/*
 * Checks a raw superblock image for a consistent ext geometry and copies its fields into
 * ExtSuperblock, returning nothing on any mismatch. The parsed group number then drives
 * VolumeByte, which gives the byte offset on the volume where that superblock copy lies.
 */
#include "orvane/ondisk/ExtSuperblock.h"

#include <cstring>

namespace orvane::ondisk {

// Group 0's copy is at byte 1024 whatever the block size. Other copies sit at their group's first
// block: group 3 with 8192 blocks per group, first data block 1 and 1024-byte blocks gives
// (3*8192+1)*1024 = 25166848.
std::uint64_t ExtSuperblock::VolumeByte() const {
    if (groupNumber == 0) {
        return 1024;
    }
    return (std::uint64_t{groupNumber} * blocksPerGroup + firstDataBlock) * blockSize;
}

std::optional<ExtSuperblock> ParseExtSuperblock(ByteView bytes) {
    if (!bytes.Has(0, 1024) || bytes.Le16(0x38) != 0xEF53) {
        return std::nullopt;
    }
    const std::uint32_t logBlock = bytes.Le32(0x18);
    if (logBlock > 6) {
        return std::nullopt;
    }
    ExtSuperblock sb;
    // logBlock is at most 6 here, so block sizes run from 1024 to 65536 bytes.
    sb.blockSize = 1024u << logBlock;
    sb.blocksPerGroup = bytes.Le32(0x20);
    sb.firstDataBlock = bytes.Le32(0x14);
    const std::uint32_t inodesCount = bytes.Le32(0x00);
    const std::uint32_t inodesPerGroup = bytes.Le32(0x28);
    const std::uint32_t incompat = bytes.Le32(0x60);
    sb.blocksCount = bytes.Le32(0x04);
    if ((incompat & 0x80) != 0) { // 64bit
        sb.blocksCount |= std::uint64_t{bytes.Le32(0x150)} << 32;
    }
    sb.groupNumber = bytes.Le16(0x5A);
    std::memcpy(sb.uuid, bytes.Data() + 0x68, 16);
    sb.inodesCount = inodesCount;
    sb.inodesPerGroup = inodesPerGroup;
    sb.inodeSize = bytes.Le32(0x4C) == 0 ? 128 : bytes.Le16(0x58);
    sb.incompat = incompat;
    sb.roCompat = bytes.Le32(0x64);
    sb.descSize = (incompat & 0x80) != 0 ? bytes.Le16(0xFE) : 32;
    sb.checksumSeed = bytes.Le32(0x270);
    const std::uint16_t state = bytes.Le16(0x3A);
    if (sb.inodeSize < 128 || (sb.inodeSize & (sb.inodeSize - 1)) != 0 ||
        sb.inodeSize > sb.blockSize || sb.descSize < 32 || sb.descSize > 1024 ||
        (sb.descSize & (sb.descSize - 1)) != 0) {
        return std::nullopt;
    }
    if (sb.blocksPerGroup == 0 || sb.blocksPerGroup > 8 * sb.blockSize ||
        sb.blocksPerGroup % 8 != 0 || sb.firstDataBlock != (sb.blockSize == 1024 ? 1u : 0u) ||
        inodesPerGroup == 0 || inodesCount == 0 || sb.blocksCount == 0 || state == 0 || state > 7 ||
        bytes.Le32(0x4C) > 1) { // s_rev_level
        return std::nullopt;
    }
    // The group count rounds up: 20000 blocks at 8192 per group make 3 groups, so a copy naming
    // group 3 or more is refused.
    const std::uint64_t groups = (sb.blocksCount + sb.blocksPerGroup - 1) / sb.blocksPerGroup;
    if (sb.groupNumber >= groups) {
        return std::nullopt;
    }
    return sb;
}

} // namespace orvane::ondisk
