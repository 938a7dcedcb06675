/*
 * Reads btrfs metadata from raw bytes: the superblock and the system chunks its array lists, a
 * tree node's header with an optional CRC-32C check, the block addresses a node points to, and the
 * chunk items of a chunk-tree leaf. Each node reader checks the node through ParseBtrfsNode, which
 * needs the superblock's metadata UUID, node size and sector size, so the superblock is parsed
 * first. ParseChunk serves both the superblock array and the leaves.
 */
#include "orvane/ondisk/BtrfsStructures.h"

#include "orvane/ondisk/Crc.h"

#include <cstring>

namespace orvane::ondisk {

namespace {

// Node header size: items and key pointers start here, and a leaf's item data offsets count from
// here.
constexpr std::size_t kNodeHeader = 0x65;
constexpr std::uint8_t kChunkItem = 228;
constexpr std::size_t kChunkFixed = 48;
constexpr std::size_t kStripe = 32;

bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// A chunk item at `at` of `bytes`, or nothing; advances `end` past it.
std::optional<BtrfsChunk> ParseChunk(ByteView bytes, std::size_t at, std::uint64_t logical,
                                     std::size_t& end) {
    // A chunk item is 48 fixed bytes plus 32 per stripe, so 2 stripes need 48 + 64 = 112 bytes
    // from `at`; a count of 0, above 16, or more than the bytes hold refuses it.
    const std::uint16_t stripes = bytes.Le16(at + 44);
    if (stripes == 0 || stripes > 16 || !bytes.Has(at, kChunkFixed + stripes * kStripe)) {
        return std::nullopt;
    }
    BtrfsChunk chunk;
    chunk.logical = logical;
    chunk.length = bytes.Le64(at);
    for (std::uint16_t s = 0; s < stripes; ++s) {
        chunk.physical.push_back(bytes.Le64(at + kChunkFixed + s * kStripe + 8));
    }
    // `end` moves past the item even when the zero-length check below then refuses it.
    end = at + kChunkFixed + stripes * kStripe;
    if (chunk.length == 0) {
        return std::nullopt;
    }
    return chunk;
}

} // namespace

std::optional<BtrfsSuperblock> ParseBtrfsSuperblock(ByteView s) {
    // With the full 4096 bytes present, every fixed offset read below lies inside the view.
    if (!s.Equals(0x40, "_BHRfS_M") || !s.Has(0, 4096)) {
        return std::nullopt;
    }
    BtrfsSuperblock sb;
    std::memcpy(sb.fsid, s.Data() + 0x20, 16);
    std::memcpy(sb.metadataUuid, sb.fsid, 16);
    sb.bytenr = s.Le64(0x30);
    sb.totalBytes = s.Le64(0x70);
    sb.rootTree = s.Le64(0x50);
    sb.chunkRoot = s.Le64(0x58);
    sb.sectorSize = s.Le32(0x90);
    sb.nodeSize = s.Le32(0x94);
    sb.csumType = s.Le16(0xC4);
    const std::uint64_t incompat = s.Le64(0xBC);
    if ((incompat & 0x400) != 0) { // METADATA_UUID
        std::memcpy(sb.metadataUuid, s.Data() + 0x23B, 16);
    }
    const std::uint32_t arraySize = s.Le32(0xA0);
    // Limits that turn away stray magic matches; the 2048 cap keeps 0x32B + arraySize inside the
    // 4096 bytes.
    if (!IsPowerOfTwo(sb.sectorSize) || sb.sectorSize < 512 || !IsPowerOfTwo(sb.nodeSize) ||
        sb.nodeSize < sb.sectorSize || sb.nodeSize > 65536 || arraySize > 2048 ||
        sb.totalBytes == 0) {
        return std::nullopt;
    }
    const ByteView array = s.Sub(0x32B, arraySize);
    std::size_t at = 0;
    // Each entry is a 17-byte key (type at 8, logical start at 9) then a chunk item; the walk
    // stops at the first entry that is not a chunk item or fails to parse, keeping those before
    // it.
    while (at + 17 <= arraySize) {
        if (array.U8(at + 8) != kChunkItem) {
            break;
        }
        const std::uint64_t logical = array.Le64(at + 9);
        std::size_t end = 0;
        auto chunk = ParseChunk(array, at + 17, logical, end);
        if (!chunk) {
            break;
        }
        sb.systemChunks.push_back(std::move(*chunk));
        at = end;
    }
    return sb;
}

std::optional<BtrfsNode> ParseBtrfsNode(ByteView node, const BtrfsSuperblock& sb, bool checkSum) {
    // Without checkSum only the header must be present, but the UUID must match either way.
    if (!node.Has(0, checkSum ? sb.nodeSize : kNodeHeader) ||
        std::memcmp(node.Data() + 0x20, sb.metadataUuid, 16) != 0) {
        return std::nullopt;
    }
    // Only checksum type 0 is verified, as CRC-32C over bytes 0x20 to the node's end against the
    // le32 at 0; other types pass unchecked.
    if (checkSum && sb.csumType == 0) {
        // Crc32cUpdate inverts neither seed nor result, so both inversions happen here.
        const std::uint32_t crc = ~Crc32cUpdate(~0u, node.Sub(0x20, sb.nodeSize - 0x20));
        if (crc != node.Le32(0)) {
            return std::nullopt;
        }
    }
    BtrfsNode header;
    header.logical = node.Le64(0x30);
    header.owner = node.Le64(0x58);
    header.items = node.Le32(0x60);
    header.level = node.U8(0x64);
    if (header.level > 7 || header.logical % sb.sectorSize != 0) {
        return std::nullopt;
    }
    return header;
}

std::vector<std::uint64_t> BtrfsNodeLinks(ByteView node, const BtrfsSuperblock& sb) {
    constexpr std::uint8_t kRootItem = 132;
    constexpr std::size_t kKeyPointer = 33;
    constexpr std::size_t kItem = 25;
    constexpr std::size_t kRootItemBytenr = 176;
    std::vector<std::uint64_t> links;
    // No checksum check: a node with a matching UUID and a sane header yields its links.
    const auto header = ParseBtrfsNode(node, sb, false);
    if (!header) {
        return links;
    }
    const ByteView whole = node.Sub(0, sb.nodeSize);
    // Internal nodes hold 33-byte key pointers, the block address after the 17-byte key; leaves
    // hold 25-byte items, and only root items in nodes of owner 1 are followed, to the address at
    // 176 in their data.
    for (std::uint32_t i = 0; i < header->items; ++i) {
        if (header->level > 0) {
            const std::size_t at = kNodeHeader + std::size_t{i} * kKeyPointer;
            if (!whole.Has(at, kKeyPointer)) {
                break;
            }
            links.push_back(whole.Le64(at + 17));
            continue;
        }
        const std::size_t item = kNodeHeader + std::size_t{i} * kItem;
        if (!whole.Has(item, kItem)) {
            break;
        }
        if (header->owner != 1 || whole.U8(item + 8) != kRootItem) {
            continue;
        }
        const std::size_t data = kNodeHeader + whole.Le32(item + 17);
        // The item must be big enough for that address and its data must lie inside the node.
        if (whole.Le32(item + 21) >= kRootItemBytenr + 8 && whole.Has(data, kRootItemBytenr + 8)) {
            links.push_back(whole.Le64(data + kRootItemBytenr));
        }
    }
    return links;
}

std::vector<BtrfsChunk> BtrfsLeafChunks(ByteView node, const BtrfsSuperblock& sb) {
    std::vector<BtrfsChunk> chunks;
    const auto header = ParseBtrfsNode(node, sb, true);
    if (!header || header->level != 0 || header->owner != 3) {
        return chunks;
    }
    const ByteView leaf = node.Sub(0, sb.nodeSize);
    for (std::uint32_t i = 0; i < header->items; ++i) {
        const std::size_t item = kNodeHeader + std::size_t{i} * 25;
        if (!leaf.Has(item, 25)) {
            break;
        }
        if (leaf.U8(item + 8) != kChunkItem) {
            continue;
        }
        const std::size_t at = kNodeHeader + leaf.Le32(item + 17);
        const std::uint32_t size = leaf.Le32(item + 21);
        std::size_t end = 0;
        // Parsed from a view of just the item's data, so stripes beyond the item's size refuse it;
        // refused items are skipped, the rest kept.
        auto chunk = ParseChunk(leaf.Sub(at, size), 0, leaf.Le64(item + 9), end);
        if (chunk) {
            chunks.push_back(std::move(*chunk));
        }
    }
    return chunks;
}

} // namespace orvane::ondisk
