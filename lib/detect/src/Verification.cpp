/*
 * Tests a candidate array reading by walking the filesystem structures that the parsed headers
 * point to, all read through a VolumeView. A structure read counts as checked, and it counts as
 * passed when what it says about itself matches where it was found, such as its own address,
 * cluster, record number or inode number. VerifyThrough runs the ext, Btrfs, exFAT, FAT and NTFS
 * walks in that order, and they add into one Verification. Most reads that fail are skipped
 * without counting, so a wrong reading mostly shows as checked structures that fail. Each walk is
 * bounded by kMostStructures.
 */
#include "orvane/detect/Verification.h"

#include "orvane/ondisk/ExtMetadata.h"

#include <algorithm>
#include <deque>
#include <set>
#include <vector>

namespace orvane::detect {

using namespace orvane::ondisk;

namespace {

// Bounds each walk; some walks test it against the shared out.checked, so earlier walks use up
// part of the limit for later ones.
constexpr int kMostStructures = 48;
constexpr std::uint64_t kSector = 512;

// The volume byte of a Btrfs logical address through the chunks known (first copy).
std::optional<std::uint64_t> BtrfsPhysical(const std::vector<BtrfsChunk>& chunks,
                                           std::uint64_t logical) {
    // The first chunk that covers the address wins, and only its first physical copy is used.
    for (const BtrfsChunk& chunk : chunks) {
        if (logical >= chunk.logical && logical - chunk.logical < chunk.length &&
            !chunk.physical.empty()) {
            return chunk.physical[0] + (logical - chunk.logical);
        }
    }
    return std::nullopt;
}

void VerifyBtrfs(const VolumeView& view, const BtrfsSuperblock& sb, Verification& out) {
    // Starts from the superblock's system chunks and grows as chunk-tree leaves are parsed, which
    // is why the chunk root is walked before the root tree.
    std::vector<BtrfsChunk> chunks = sb.systemChunks;
    std::vector<std::byte> node(sb.nodeSize);
    std::set<std::uint64_t> seen;
    // The chunk tree first: its leaves map the rest.
    for (const std::uint64_t root : {sb.chunkRoot, sb.rootTree}) {
        std::deque<std::uint64_t> queue{root};
        int visited = 0;
        // Each tree gets at most half the limit, and visited counts only the nodes actually read.
        while (!queue.empty() && visited < kMostStructures / 2) {
            const std::uint64_t logical = queue.front();
            queue.pop_front();
            // seen is shared by both trees, so a node reached twice is checked once.
            if (!seen.insert(logical).second) {
                continue;
            }
            const auto physical = BtrfsPhysical(chunks, logical);
            if (!physical || !view.Read(*physical, node.size(), node.data())) {
                continue;
            }
            ++visited;
            ++out.checked;
            const ByteView bytes(node.data(), node.size());
            const auto header = ParseBtrfsNode(bytes, sb, true);
            // A node passes only when its header parses and names the logical address it was read
            // from; a wrong member order puts another node's bytes there.
            if (!header || header->logical != logical) {
                continue;
            }
            ++out.passed;
            // Owner 3 at level 0 is a chunk-tree leaf, and its chunks map the addresses met later.
            // Links are queued, so the walk is breadth-first.
            if (header->owner == 3 && header->level == 0) {
                for (BtrfsChunk& chunk : BtrfsLeafChunks(bytes, sb)) {
                    chunks.push_back(std::move(chunk));
                }
            }
            for (std::uint64_t link : BtrfsNodeLinks(bytes, sb)) {
                queue.push_back(link);
            }
        }
    }
}

// Cluster numbers start at 2 at the heap offset, counted in sectors. Example: heap offset 2048 and
// shift 3 put cluster 5 at (2048 + 24) · 512 = 1060864 bytes.
struct ExfatPlaces {
    const ExfatBoot& boot;
    std::uint64_t ClusterByte(std::uint32_t cluster) const {
        return (std::uint64_t{boot.clusterHeapOffset} +
                (std::uint64_t{cluster - 2} << boot.clusterShift)) *
               kSector;
    }
    std::uint64_t ClusterBytes() const { return kSector << boot.clusterShift; }
};

// Each directory's first cluster, judged 4 KiB at a time: a piece lies in one block of any
// block size the array may have, so a member can be placed by it alone, and larger pieces
// would cross blocks whose members are still unknown.
void VerifyExfat(const VolumeView& view, const ExfatBoot& boot, Verification& out) {
    const ExfatPlaces places{boot};
    const std::uint64_t clusterBytes = places.ClusterBytes();
    // Clusters larger than 1 MiB are not walked.
    if (clusterBytes > (std::uint64_t{1} << 20)) {
        return;
    }
    constexpr std::uint64_t kPiece = 4096;
    const std::uint64_t piece = std::min(clusterBytes, kPiece);
    std::vector<std::byte> bytes(piece);
    std::deque<std::uint32_t> queue{boot.rootCluster};
    std::set<std::uint32_t> seen;
    int directories = 0;
    // Stops at 48 directories or at 96 checked pieces in all.
    while (!queue.empty() && directories < kMostStructures && out.checked < 2 * kMostStructures) {
        const std::uint32_t cluster = queue.front();
        queue.pop_front();
        // Valid clusters run from 2 to clusterCount + 1; a cluster already seen is dropped.
        if (cluster < 2 || cluster >= std::uint64_t{boot.clusterCount} + 2 ||
            !seen.insert(cluster).second) {
            continue;
        }
        ++directories;
        for (std::uint64_t at = 0; at < clusterBytes; at += piece) {
            if (!view.Read(places.ClusterByte(cluster) + at, piece, bytes.data())) {
                continue;
            }
            const ByteView pieceView(bytes.data(), piece);
            if (pieceView.IsAllZero()) {
                break; // the rest of an unused directory: nothing to judge by
            }
            const ExfatDirectory dir = ParseExfatDirectory(pieceView);
            ++out.checked;
            // A piece passes with at least one good entry set and no bad one. Only passed pieces
            // add subdirectories, so a misread branch is not followed.
            if (dir.goodSets > 0 && dir.badSets == 0) {
                ++out.passed;
                for (const auto& sub : dir.subdirectories) {
                    queue.push_back(sub.firstCluster);
                }
            }
            if (dir.ended) {
                break;
            }
        }
    }
}

void VerifyFat(const VolumeView& view, const FatBoot& boot, Verification& out) {
    // Only FAT32 is walked, where the root directory lives in a cluster.
    if (!boot.fat32) {
        return;
    }
    const std::uint64_t clusterBytes = std::uint64_t{boot.sectorsPerCluster} * kSector;
    std::vector<std::byte> bytes(clusterBytes);
    auto read = [&](std::uint32_t cluster) {
        return cluster >= 2 && cluster < boot.ClusterCount() + 2 &&
               view.Read(boot.ClusterSector(cluster) * kSector, clusterBytes, bytes.data());
    };
    // The root cluster is not counted; it only seeds the queue.
    if (!read(boot.rootCluster)) {
        return;
    }
    std::deque<std::uint32_t> queue;
    for (std::uint32_t c : FatSubdirectories(ByteView(bytes.data(), clusterBytes))) {
        queue.push_back(c);
    }
    std::set<std::uint32_t> seen;
    while (!queue.empty() && out.checked < kMostStructures) {
        const std::uint32_t cluster = queue.front();
        queue.pop_front();
        if (!seen.insert(cluster).second || !read(cluster)) {
            continue;
        }
        ++out.checked;
        const ByteView dir(bytes.data(), clusterBytes);
        const auto own = FatDirectoryOwnCluster(dir);
        // A directory passes when its own-cluster entry names the cluster it was read from.
        if (!own || *own != cluster) {
            continue;
        }
        ++out.passed;
        for (std::uint32_t c : FatSubdirectories(dir)) {
            queue.push_back(c);
        }
    }
}

void VerifyNtfs(const VolumeView& view, const NtfsBoot& boot, Verification& out) {
    // Record sizes from 1 to 4096 bytes are accepted.
    if (boot.recordBytes == 0 || boot.recordBytes > 4096) {
        return;
    }
    std::vector<std::byte> record(boot.recordBytes);
    const std::uint64_t mft = boot.mftCluster * boot.clusterBytes;
    // Record 0 sits at the MFT's first cluster, and its data runs say where the rest of the MFT
    // lies.
    if (!view.Read(mft, record.size(), record.data())) {
        return;
    }
    const std::vector<NtfsRun> runs =
        NtfsDataRuns(ByteView(record.data(), record.size()), boot.recordBytes);
    // Records spread evenly over the MFT's runs.
    std::uint64_t total = 0;
    for (const NtfsRun& run : runs) {
        total += run.length * boot.clusterBytes / boot.recordBytes;
    }
    // Example: 100000 records in all gives a step of 2083, about 48 samples spread over every run.
    const std::uint64_t step = std::max<std::uint64_t>(1, total / kMostStructures);
    for (const NtfsRun& run : runs) {
        const std::uint64_t records = run.length * boot.clusterBytes / boot.recordBytes;
        // The record number of the run's first record, taken from its VCN, so first + r is the
        // number the sampled record should carry.
        const std::uint64_t first = run.firstVcn * boot.clusterBytes / boot.recordBytes;
        for (std::uint64_t r = 0; r < records && out.checked < kMostStructures; r += step) {
            const std::uint64_t at = run.cluster * boot.clusterBytes + r * boot.recordBytes;
            if (!view.Read(at, record.size(), record.data())) {
                continue;
            }
            const ByteView bytes(record.data(), record.size());
            // All-zero records are unused and are not counted.
            if (bytes.IsAllZero()) {
                continue;
            }
            ++out.checked;
            const auto number = NtfsRecordNumber(bytes, boot.recordBytes);
            out.passed += number && *number == first + r ? 1 : 0;
        }
    }
}

// Directories: an inode table read where the descriptors put it, each directory inode's
// first block read where its extent puts it, and that block's "." entry naming the inode.
void VerifyExt(const VolumeView& view, const ExtSuperblock& sb, Verification& out) {
    const ExtMetadata meta(sb);
    // Walks only volumes with descriptor checksums, blocks of at most 64 KiB and inodes of at
    // least 128 bytes.
    if (!meta.HasDescriptorChecksums() || sb.blockSize > 65536 || sb.inodeSize < 128) {
        return;
    }
    std::vector<std::byte> block(sb.blockSize);
    // The descriptor table follows the superblock's block: 1 KiB blocks with firstDataBlock 1 give
    // byte 2048, and 4 KiB blocks with firstDataBlock 0 give byte 4096.
    const std::uint64_t descriptors = std::uint64_t{sb.firstDataBlock + 1} * sb.blockSize;
    if (!view.Read(descriptors, block.size(), block.data())) {
        return;
    }
    const ByteView table(block.data(), block.size());
    // A nonzero descriptor block index counts as one failed check, and the walk ends.
    if (meta.DescriptorBlockIndex(table) != 0) {
        ++out.checked;
        return;
    }
    const std::vector<std::uint64_t> tables = meta.InodeTables(table, 0);
    std::vector<std::byte> inodes(sb.blockSize);
    const std::uint32_t perBlock = sb.blockSize / sb.inodeSize;
    const std::uint64_t tableBlocks = std::uint64_t{sb.inodesPerGroup} / perBlock;
    // A few directories of each group: the allocator spreads directories over the groups,
    // so their blocks lie all over the volume.
    const std::size_t groups = std::min<std::size_t>(tables.size(), 64);
    // At least 12 per group. Example: 2 groups give 24 each; 64 groups give 48 / 64 = 0, raised to
    // 12.
    const int perGroup = std::max<int>(12, kMostStructures / std::max<std::size_t>(1, groups));
    for (std::size_t g = 0; g < groups && out.checked < kMostStructures; ++g) {
        const int before = out.checked;
        // At most 64 inode-table blocks are read in each group.
        for (std::uint64_t b = 0; b < tableBlocks && b < 64 && out.checked - before < perGroup;
             ++b) {
            if (!view.Read((tables[g] + b) * sb.blockSize, inodes.size(), inodes.data())) {
                break;
            }
            for (std::uint32_t i = 0; i < perBlock && out.checked - before < perGroup; ++i) {
                const ByteView inode(inodes.data() + std::size_t{i} * sb.inodeSize, sb.inodeSize);
                // Inode numbers are 1-based across groups.
                const std::uint64_t number = g * sb.inodesPerGroup + b * perBlock + i + 1;
                // Keeps only directory inodes whose i_block holds an extent header (magic 0xF30A)
                // with at least one entry, depth 0, and a first extent at logical block 0. Inodes
                // below 11 are skipped.
                if ((inode.Le16(0) & 0xF000) != 0x4000 || inode.Le16(0x28) != 0xF30A ||
                    inode.Le16(0x28 + 2) == 0 || inode.Le16(0x28 + 6) != 0 ||
                    inode.Le32(0x28 + 12) != 0 || number < 11) {
                    continue;
                }
                // The first extent's 48-bit start block, built from its high 16 and low 32 bits.
                const std::uint64_t first =
                    (std::uint64_t{inode.Le16(0x28 + 18)} << 32) | inode.Le32(0x28 + 20);
                if (first == 0 || first >= sb.blocksCount ||
                    !view.Read(first * sb.blockSize, block.size(), block.data())) {
                    continue;
                }
                const ByteView dir(block.data(), block.size());
                ++out.checked;
                // Passes when the first entry's inode field names this inode, with name length 1
                // and name ".".
                out.passed += dir.Le32(0) == number && dir.U8(6) == 1 && dir.U8(8) == '.' ? 1 : 0;
            }
        }
    }
}

} // namespace

// The counters are shared, so with several headers the earlier walks use up the limits that later
// walks test out.checked against.
Verification VerifyThrough(const VolumeView& view, const FilesystemHeaders& headers) {
    Verification out;
    for (const auto& sb : headers.ext) {
        VerifyExt(view, sb, out);
    }
    for (const auto& sb : headers.btrfs) {
        VerifyBtrfs(view, sb, out);
    }
    for (const auto& boot : headers.exfat) {
        VerifyExfat(view, boot, out);
    }
    for (const auto& boot : headers.fat) {
        VerifyFat(view, boot, out);
    }
    for (const auto& boot : headers.ntfs) {
        VerifyNtfs(view, boot, out);
    }
    return out;
}

} // namespace orvane::detect
