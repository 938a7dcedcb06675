#include "orvane/ondisk/XfsStructures.h"

#include "orvane/ondisk/Crc.h"

#include <cstring>

namespace orvane::ondisk {

namespace {

bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool UuidAt(ByteView bytes, std::size_t at, const XfsSuperblock& sb) {
    return bytes.Has(at, 16) && std::memcmp(bytes.Data() + at, sb.uuid, 16) == 0;
}

// The CRC of a version 5 structure of `length` bytes whose CRC sits at `at`: CRC-32C over the
// structure with the CRC field taken as zero, stored inverted, little-endian.
bool CrcHolds(ByteView b, std::size_t length, std::size_t at) {
    if (!b.Has(0, length) || at + 4 > length) {
        return false;
    }
    const std::byte zero[4] = {};
    std::uint32_t crc = Crc32cUpdate(~0u, b.Sub(0, at));
    crc = Crc32cUpdate(crc, ByteView(zero, 4));
    crc = Crc32cUpdate(crc, b.Sub(at + 4, length - at - 4));
    return ~crc == b.Le32(at);
}

std::optional<XfsPlace> Place(XfsPlace::Kind kind, std::uint64_t volumeByte,
                              const XfsSuperblock& sb) {
    if (volumeByte >= sb.VolumeBytes()) {
        return std::nullopt;
    }
    return XfsPlace{kind, volumeByte};
}

} // namespace

std::uint64_t XfsSuperblock::InodeByte(std::uint64_t inode) const {
    const std::uint64_t slot = inode & ((std::uint64_t{1} << inodesPerBlockLog) - 1);
    const std::uint64_t block =
        (inode >> inodesPerBlockLog) & ((std::uint64_t{1} << agBlocksLog) - 1);
    const std::uint64_t ag = inode >> (inodesPerBlockLog + agBlocksLog);
    return (ag * agBlocks + block) * blockSize + slot * inodeSize;
}

std::optional<XfsSuperblock> ParseXfsSuperblock(ByteView s) {
    if (!s.Equals(0, "XFSB")) {
        return std::nullopt;
    }
    XfsSuperblock sb;
    sb.blockSize = s.Be32(4);
    sb.dataBlocks = s.Be64(8);
    std::memcpy(sb.uuid, s.Data() + 32, 16);
    sb.agBlocks = s.Be32(84);
    sb.agCount = s.Be32(88);
    sb.version = static_cast<std::uint8_t>(s.Be16(100) & 0x0F);
    sb.sectorSize = s.Be16(102);
    sb.inodeSize = s.Be16(104);
    sb.inodesPerBlockLog = s.U8(123);
    sb.agBlocksLog = s.U8(124);
    sb.dirBlockSize = s.U8(192) <= 6 ? sb.blockSize << s.U8(192) : 0;
    if (!IsPowerOfTwo(sb.blockSize) || sb.blockSize < 512 || sb.blockSize > 65536 ||
        !IsPowerOfTwo(sb.sectorSize) || sb.sectorSize < 512 || sb.sectorSize > sb.blockSize ||
        !IsPowerOfTwo(sb.inodeSize) || sb.inodeSize < 256 || sb.inodeSize > 2048 ||
        sb.agBlocks == 0 || sb.agCount == 0 || sb.dataBlocks == 0 || sb.agBlocksLog > 31 ||
        (std::uint64_t{1} << sb.agBlocksLog) < sb.agBlocks || sb.inodesPerBlockLog > 8 ||
        (std::uint64_t{sb.inodeSize} << sb.inodesPerBlockLog) != sb.blockSize ||
        (sb.version != 4 && sb.version != 5) ||
        std::uint64_t{sb.agBlocks} * (sb.agCount - 1) >= sb.dataBlocks) {
        return std::nullopt;
    }
    return sb;
}

std::optional<XfsPlace> XfsSelfPlace(ByteView b, const XfsSuperblock& sb) {
    using Kind = XfsPlace::Kind;
    if (sb.version == 4) {
        // AGF and AGI: magic, version 1, group number.
        if ((b.Equals(0, "XAGF") || b.Equals(0, "XAGI")) && b.Be32(4) == 1) {
            const std::uint32_t ag = b.Be32(8);
            if (ag >= sb.agCount) {
                return std::nullopt;
            }
            const std::uint64_t at = b.Equals(0, "XAGF") ? sb.sectorSize : 2 * sb.sectorSize;
            return Place(Kind::AgHeader, sb.AgByte(ag) + at, sb);
        }
        return std::nullopt;
    }
    // Short-form btree blocks of the allocation groups: the disk address at 16, UUID at 32.
    for (const char* magic : {"AB3B", "AB3C", "IAB3", "FIB3", "RMB3", "R3FC"}) {
        if (b.Equals(0, magic) && UuidAt(b, 32, sb) && CrcHolds(b, sb.blockSize, 52)) {
            return Place(Kind::Block, b.Be64(16) * 512, sb);
        }
    }
    // Long-form btree blocks of file extent maps: address at 24, UUID at 40.
    if (b.Equals(0, "BMA3") && UuidAt(b, 40, sb) && CrcHolds(b, sb.blockSize, 64)) {
        return Place(Kind::Block, b.Be64(24) * 512, sb);
    }
    // Directory data, block and free-index blocks: address at 8, UUID at 24.
    for (const char* magic : {"XDB3", "XDD3", "XDF3"}) {
        if (b.Equals(0, magic) && UuidAt(b, 24, sb) && CrcHolds(b, sb.dirBlockSize, 4)) {
            return Place(Kind::Block, b.Be64(8) * 512, sb);
        }
    }
    // Directory and attribute leaf and node blocks: 16-bit magic at 8, address 16, UUID 32.
    const std::uint16_t shortMagic = b.Be16(8);
    if ((shortMagic == 0x3EBE || shortMagic == 0x3DF1 || shortMagic == 0x3DFF ||
         shortMagic == 0x3BEE) &&
        UuidAt(b, 32, sb) &&
        CrcHolds(b, shortMagic == 0x3BEE ? sb.blockSize : sb.dirBlockSize, 12)) {
        return Place(Kind::Block, b.Be64(16) * 512, sb);
    }
    // Version 3 inodes: "IN", version 3 at 4, own number at 152, UUID at 160.
    if (b.Equals(0, "IN") && b.U8(4) == 3 && UuidAt(b, 160, sb) && CrcHolds(b, sb.inodeSize, 100)) {
        return Place(Kind::Inode, sb.InodeByte(b.Be64(152)), sb);
    }
    return std::nullopt;
}

} // namespace orvane::ondisk
