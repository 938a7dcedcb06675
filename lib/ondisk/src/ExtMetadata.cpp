/*
 * Uses ext4 metadata checksums to recognise metadata found out of place: a group descriptor
 * block's index in the descriptor table, the inode tables it lists, and an inode's own number. The
 * constructor picks the checksum seed and, with metadata_csum, inverts over GF(2) the linear
 * effect of the inode number on the inode checksum, so InodeNumber solves for the number rather
 * than trying candidates. DescriptorValid covers both the CRC-32C and the older CRC-16 descriptor
 * checksums.
 */
#include "orvane/ondisk/ExtMetadata.h"

#include "orvane/ondisk/Crc.h"

#include <cstring>

namespace orvane::ondisk {

namespace {

// Reflected CRC-16 with 0xA001, bit by bit; the running value is passed in so pieces chain.
std::uint16_t Crc16(std::uint16_t crc, ByteView bytes) {
    for (std::size_t i = 0; i < bytes.Size(); ++i) {
        crc ^= bytes.U8(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::uint32_t Crc(std::uint32_t seed, const void* data, std::size_t length) {
    return Crc32cUpdate(seed, ByteView(static_cast<const std::byte*>(data), length));
}

// Inverts a square GF(2) matrix of `bits` columns given as column words; false when singular.
bool Invert(std::array<std::uint32_t, 32> columns, int bits, std::array<std::uint32_t, 32>& rows) {
    // Row-reduce [A | I] with A as rows: row r of A has bit c set when column c has bit r.
    std::array<std::uint64_t, 32> m{};
    for (int r = 0; r < bits; ++r) {
        std::uint64_t row = 0;
        for (int c = 0; c < bits; ++c) {
            row |= std::uint64_t((columns[c] >> r) & 1) << c;
        }
        m[r] = row | (std::uint64_t{1} << (32 + r));
    }
    // A column with no set bit at or below the diagonal makes A singular: no unique number can be
    // solved.
    for (int c = 0; c < bits; ++c) {
        int pivot = -1;
        for (int r = c; r < bits && pivot < 0; ++r) {
            if (((m[r] >> c) & 1) != 0) {
                pivot = r;
            }
        }
        if (pivot < 0) {
            return false;
        }
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < bits; ++r) {
            if (r != c && ((m[r] >> c) & 1) != 0) {
                m[r] ^= m[c];
            }
        }
    }
    for (int r = 0; r < bits; ++r) {
        rows[r] = static_cast<std::uint32_t>(m[r] >> 32);
    }
    return true;
}

} // namespace

ExtMetadata::ExtMetadata(const ExtSuperblock& sb) : sb_(sb) {
    // Either the stored seed (incompat 0x2000) or the uninverted CRC-32C of the UUID.
    seed_ = (sb.incompat & 0x2000) != 0 ? sb.checksumSeed : Crc(~0u, sb.uuid, 16);
    if (!sb.MetadataCsum()) {
        return;
    }
    // A change of the inode number changes the checksum by a linear map that does not depend
    // on the inode's contents: column k is what flipping bit k of the number does.
    solveBits_ = sb.inodeSize > 128 ? 32 : 16;
    std::vector<std::byte> zero(sb.inodeSize, std::byte{0});
    if (solveBits_ == 32) {
        zero[0x80] = std::byte{32}; // i_extra_isize: the high checksum half is present
    }
    const ByteView blank(zero.data(), zero.size());
    // A CRC is affine in its input, so checksum(n) = base ^ L(n) for a linear L; e.g. column 3 is
    // checksum(8) ^ base.
    const std::uint32_t base = InodeChecksum(blank, 0);
    std::array<std::uint32_t, 32> columns{};
    for (int k = 0; k < solveBits_; ++k) {
        columns[k] = InodeChecksum(blank, 1u << k) ^ base;
        if (solveBits_ == 16) {
            columns[k] &= 0xFFFF;
        }
    }
    // When singular, InodeNumber refuses every inode.
    solvable_ = Invert(columns, solveBits_, inverse_);
}

bool ExtMetadata::DescriptorValid(ByteView desc, std::uint32_t group) const {
    const std::uint8_t le[4] = {std::uint8_t(group), std::uint8_t(group >> 8),
                                std::uint8_t(group >> 16), std::uint8_t(group >> 24)};
    const std::uint8_t zero[2] = {0, 0};
    const std::uint16_t stored = desc.Le16(0x1E);
    // CRC-32C of seed, le32 group number and descriptor with its checksum bytes zeroed, keeping
    // the low 16 bits.
    if (sb_.MetadataCsum()) {
        std::uint32_t crc = Crc(seed_, le, 4);
        crc = Crc(crc, desc.Data(), 0x1E);
        crc = Crc(crc, zero, 2);
        if (sb_.descSize > 0x20) {
            crc = Crc(crc, desc.Data() + 0x20, sb_.descSize - 0x20);
        }
        return (crc & 0xFFFF) == stored;
    }
    // The CRC-16 form leaves the two checksum bytes out instead of zeroing them.
    std::uint16_t crc = Crc16(0xFFFF, ByteView(reinterpret_cast<const std::byte*>(sb_.uuid), 16));
    crc = Crc16(crc, ByteView(reinterpret_cast<const std::byte*>(le), 4));
    crc = Crc16(crc, desc.Sub(0, 0x1E));
    if (sb_.descSize > 0x20) {
        crc = Crc16(crc, desc.Sub(0x20, sb_.descSize - 0x20));
    }
    return crc == stored;
}

std::optional<std::uint32_t> ExtMetadata::DescriptorBlockIndex(ByteView block) const {
    // Two descriptors are needed: the second confirms the index the first suggests.
    if (!HasDescriptorChecksums() || !block.Has(0, 2 * sb_.descSize)) {
        return std::nullopt;
    }
    const std::uint64_t groups = sb_.Groups();
    const std::uint32_t perBlock = DescriptorsPerBlock();
    const std::uint64_t tableBlocks = (groups + perBlock - 1) / perBlock;
    const ByteView first = block.Sub(0, sb_.descSize);
    // Cheap plausibility first: the inode table and bitmaps lie within the filesystem.
    const std::uint64_t table = first.Le32(0x08);
    if (table == 0 || table >= sb_.blocksCount || first.Le32(0x00) >= sb_.blocksCount ||
        first.Le16(0x0C) > sb_.blocksPerGroup) {
        return std::nullopt;
    }
    // The group number is in the checksum, so only the index whose first group k × perBlock
    // matches passes; e.g. at 64 descriptors per block, index 3 starts at group 192.
    for (std::uint64_t k = 0; k < tableBlocks && k < 1024; ++k) {
        const std::uint64_t group = k * perBlock;
        if (!DescriptorValid(first, static_cast<std::uint32_t>(group))) {
            continue;
        }
        // Skipped when the first descriptor's group is the last one, as no second group exists.
        if (group + 1 < groups && !DescriptorValid(block.Sub(sb_.descSize, sb_.descSize),
                                                   static_cast<std::uint32_t>(group + 1))) {
            continue;
        }
        return static_cast<std::uint32_t>(k);
    }
    return std::nullopt;
}

std::vector<std::uint64_t> ExtMetadata::InodeTables(ByteView block,
                                                    std::uint32_t blockIndex) const {
    std::vector<std::uint64_t> tables;
    const std::uint64_t firstGroup = std::uint64_t{blockIndex} * DescriptorsPerBlock();
    // An index past the last group yields no tables; the last block may yield fewer than a full
    // block's worth.
    const std::uint64_t groups = sb_.Groups() > firstGroup ? sb_.Groups() - firstGroup : 0;
    for (std::uint32_t i = 0; i < DescriptorsPerBlock() && i < groups; ++i) {
        const ByteView desc = block.Sub(std::size_t{i} * sb_.descSize, sb_.descSize);
        std::uint64_t table = desc.Le32(0x08);
        if (sb_.descSize >= 64) {
            table |= std::uint64_t{desc.Le32(0x28)} << 32;
        }
        tables.push_back(table);
    }
    return tables;
}

std::uint32_t ExtMetadata::InodeChecksum(ByteView inode, std::uint32_t number) const {
    const std::uint8_t le[4] = {std::uint8_t(number), std::uint8_t(number >> 8),
                                std::uint8_t(number >> 16), std::uint8_t(number >> 24)};
    std::uint32_t crc = Crc(seed_, le, 4);
    // Number and i_generation first, then the whole inode with its checksum fields zeroed; the
    // view must hold inodeSize bytes.
    crc = Crc(crc, inode.Data() + 0x64, 4); // i_generation
    std::vector<std::byte> copy(inode.Data(), inode.Data() + sb_.inodeSize);
    copy[0x7C] = copy[0x7D] = std::byte{0};
    // The high half exists only when the extra-size field at 0x80 is at least 4.
    const bool high = sb_.inodeSize > 128 && inode.Le16(0x80) >= 4;
    if (high) {
        copy[0x82] = copy[0x83] = std::byte{0};
    }
    crc = Crc(crc, copy.data(), copy.size());
    return high ? crc : crc & 0xFFFF;
}

std::optional<std::uint32_t> ExtMetadata::InodeNumber(ByteView inode) const {
    if (!solvable_ || !inode.Has(0, sb_.inodeSize)) {
        return std::nullopt;
    }
    const std::uint16_t mode = inode.Le16(0x00);
    const std::uint16_t type = mode & 0xF000;
    const bool extents = (inode.Le32(0x20) & 0x80000) != 0 && inode.Le16(0x28) == 0xF30A;
    const bool high = sb_.inodeSize > 128 && inode.Le16(0x80) >= 4;
    // Only regular files and directories with a non-zero field at 0x1A, extents flag and extent
    // magic, a sane extra size and the checksum width the solver was built for are tried.
    if ((type != 0x8000 && type != 0x4000) || inode.Le16(0x1A) == 0 || !extents ||
        (sb_.inodeSize > 128 && (inode.Le16(0x80) < 4 || inode.Le16(0x80) > sb_.inodeSize - 128)) ||
        (solveBits_ == 32) != high) {
        return std::nullopt;
    }
    std::uint32_t stored = inode.Le16(0x7C);
    if (high) {
        stored |= std::uint32_t{inode.Le16(0x82)} << 16;
    }
    // Both checksums use the same contents, so they cancel and the XOR leaves L(number).
    const std::uint32_t change = stored ^ InodeChecksum(inode, 0);
    std::uint32_t number = 0;
    for (int r = 0; r < solveBits_; ++r) {
        // Bit r of the number is the parity of (row r of the inverse) & change.
        number |= std::uint32_t(__builtin_parity(inverse_[r] & change)) << r;
    }
    // Any checksum yields some number, so the recheck rejects inodes whose stored checksum is
    // wrong; 16-bit solving only yields numbers below 65536.
    if (number == 0 || number > sb_.inodesCount || InodeChecksum(inode, number) != stored) {
        return std::nullopt;
    }
    return number;
}

} // namespace orvane::ondisk
