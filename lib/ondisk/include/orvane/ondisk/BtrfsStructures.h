#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::ondisk {

// One chunk of a btrfs filesystem: a range of logical addresses and where its copies lie on
// the (single) device. DUP metadata has two copies.
struct BtrfsChunk {
    std::uint64_t logical = 0;
    std::uint64_t length = 0;
    std::vector<std::uint64_t> physical;
};

// The btrfs superblock (at 64 KiB, mirrors at 64 MiB and 256 GiB). It names its own device
// offset (bytenr) and carries the system chunks that map the chunk tree.
struct BtrfsSuperblock {
    std::uint64_t bytenr = 0;
    std::uint64_t totalBytes = 0;
    std::uint64_t rootTree = 0;  // logical address of the root tree's root node
    std::uint64_t chunkRoot = 0; // and of the chunk tree's
    std::uint32_t nodeSize = 0;
    std::uint32_t sectorSize = 0;
    std::uint16_t csumType = 0;
    std::uint8_t fsid[16] = {};
    std::uint8_t metadataUuid[16] = {}; // what tree nodes carry
    std::vector<BtrfsChunk> systemChunks;
};

std::optional<BtrfsSuperblock> ParseBtrfsSuperblock(ByteView bytes);

// A tree node's header, when the node belongs to this filesystem: its header names the
// filesystem's (metadata) UUID. With checkSum the whole node must be present and, on crc32c
// filesystems, its checksum hold; without, a node cut by a stripe boundary is still known by
// its header.
struct BtrfsNode {
    std::uint64_t logical = 0; // the node's own logical address
    std::uint64_t owner = 0;   // tree id: 3 is the chunk tree
    std::uint8_t level = 0;
    std::uint32_t items = 0;
};

std::optional<BtrfsNode> ParseBtrfsNode(ByteView node, const BtrfsSuperblock& sb, bool checkSum);

// The nodes a node points to: the children of an internal node, and the root nodes of the
// trees a root-tree leaf lists (its root items). Logical addresses.
std::vector<std::uint64_t> BtrfsNodeLinks(ByteView node, const BtrfsSuperblock& sb);

// The chunk items of a chunk-tree leaf.
std::vector<BtrfsChunk> BtrfsLeafChunks(ByteView node, const BtrfsSuperblock& sb);

} // namespace orvane::ondisk
