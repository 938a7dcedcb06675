/*
 * Finds the structures of ext2/3/4, NTFS, FAT, exFAT, XFS and Btrfs in every sampled sector of
 * every member, and turns each into an anchor: a member sector paired with the volume sector or
 * sectors it must hold. FindHeaders runs first over all samples and gathers the superblocks and
 * boot sectors, which locate themselves and also give the parameters the later scans need.
 * ScanAnchors then adds any headers the caller already knows and runs one filesystem's scan per
 * header, each making one or more further passes over the samples. Anchors of every kind go into
 * the one AnchorScan, beside the headers and each filesystem's name and size in sectors.
 */
#include "orvane/detect/AnchorScan.h"

#include "orvane/ondisk/BtrfsStructures.h"
#include "orvane/ondisk/Crc.h"
#include "orvane/ondisk/ExtMetadata.h"
#include "orvane/ondisk/ExtSuperblock.h"
#include "orvane/ondisk/FatStructures.h"
#include "orvane/ondisk/NtfsStructures.h"
#include "orvane/ondisk/XfsStructures.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace orvane::detect {

using namespace orvane::ondisk;

namespace {

// Every sector number here, in members and in the volume, counts 512-byte units.
constexpr std::uint64_t kSector = 512;

// A structure seen at one member sector, with the number it names about itself (an MFT record
// number, a Btrfs logical address); it is turned into a volume place once the whole scan has run.
struct Found {
    int member;
    std::uint64_t sector;
    std::uint64_t value;
};

// Calls visit(member, sector, view) for every sampled sector, the view reaching to the end of
// its span.
template <typename Visit> void EachSector(const SampleSet& samples, Visit&& visit) {
    for (int m = 0; m < samples.MemberCount(); ++m) {
        for (std::size_t s = 0; s < samples.Spans().size(); ++s) {
            const auto& bytes = samples.SpanBytes(m, s);
            const std::uint64_t first = samples.Spans()[s].firstSector;
            // Only whole sectors are visited; a trailing part of a span shorter than 512 bytes is
            // skipped. The view runs to the span's end so that parsers can read structures larger
            // than a sector, but never beyond what was read.
            for (std::size_t at = 0; at + kSector <= bytes.size(); at += kSector) {
                visit(m, first + at / kSector, ByteView(bytes.data() + at, bytes.size() - at));
            }
        }
    }
}

// `other` defaults to all ones, meaning no second place; a second place equal to the first is
// dropped too, so `places` is set to 2 only for two distinct volume sectors.
Anchor MakeAnchor(Anchor::Kind kind, int member, std::uint64_t sector, std::uint64_t place,
                  std::uint64_t other = ~std::uint64_t{0}) {
    Anchor anchor;
    anchor.kind = kind;
    anchor.member = member;
    anchor.memberSector = sector;
    anchor.volumeSector[0] = place;
    if (other != ~std::uint64_t{0} && other != place) {
        anchor.volumeSector[1] = other;
        anchor.places = 2;
    }
    return anchor;
}

using Contexts = FilesystemHeaders;

// Linear search: the first item seen is kept and later ones that `same` matches are dropped, so
// the list keeps the order of discovery.
template <typename T, typename Same>
void AddOnce(std::vector<T>& list, const T& item, Same&& same) {
    for (const T& known : list) {
        if (same(known, item)) {
            return;
        }
    }
    list.push_back(item);
}

// Copies of one filesystem's superblock, with how many copies read alike. A parity block of
// a row that holds one copy beside other data keeps its magic number and UUID while the rest
// is garbage: a copy whose own checksum holds, then the copy most copies agree with, is the
// filesystem's, whichever member happens to come first.
template <typename T> struct Copies {
    std::vector<T> variants;
    // Compared as pairs, so soundness decides first and the number of alike copies only breaks
    // ties.
    std::vector<std::pair<int, int>> weights; // {soundness, copies}

    // `sound`: 2 where the copy's checksum holds, 1 where it has none, 0 where it fails.
    template <typename SameContent> void Add(const T& item, int sound, SameContent&& sameContent) {
        for (std::size_t i = 0; i < variants.size(); ++i) {
            if (sameContent(variants[i], item)) {
                // A repeat keeps the best soundness any of its copies had and counts one more
                // copy.
                weights[i] = {std::max(weights[i].first, sound), weights[i].second + 1};
                return;
            }
        }
        variants.push_back(item);
        weights.push_back({sound, 1});
    }

    // One per filesystem, in the order first seen: its soundest, most common variant.
    template <typename SameFilesystem>
    std::vector<T> Chosen(SameFilesystem&& sameFilesystem) const {
        std::vector<T> chosen;
        std::vector<std::pair<int, int>> best;
        for (std::size_t i = 0; i < variants.size(); ++i) {
            std::size_t at = 0;
            // Finds the filesystem this variant belongs to among those chosen so far; `at` equals
            // chosen.size() when it is new.
            while (at < chosen.size() && !sameFilesystem(chosen[at], variants[i])) {
                ++at;
            }
            if (at == chosen.size()) {
                chosen.push_back(variants[i]);
                best.push_back(weights[i]);
            } else if (weights[i] > best[at]) {
                chosen[at] = variants[i];
                best[at] = weights[i];
            }
        }
        return chosen;
    }
};

// 2 where the copy's metadata checksum holds, 1 where it has none, 0 where it fails.
int ExtSound(const ExtSuperblock& sb, ByteView v) {
    // Without metadata checksums there is nothing to test, so the copy counts as neither sound nor
    // failed.
    if (!sb.MetadataCsum()) {
        return 1;
    }
    // The checksum covers the superblock's first 0x3FC bytes and is stored right after them, at
    // 0x3FC.
    return Crc32cUpdate(~0u, v.Sub(0, 0x3FC)) == v.Le32(0x3FC) ? 2 : 0;
}

bool SameExt(const ExtSuperblock& a, const ExtSuperblock& b) {
    return std::memcmp(a.uuid, b.uuid, 16) == 0;
}

// Alike but for the group each copy sits in.
bool SameExtContent(const ExtSuperblock& a, const ExtSuperblock& b) {
    // Content that every copy of one filesystem's superblock shares. Two copies that differ here
    // are different variants of the same UUID, and Chosen picks between them.
    return SameExt(a, b) && a.blockSize == b.blockSize && a.blocksPerGroup == b.blocksPerGroup &&
           a.firstDataBlock == b.firstDataBlock && a.blocksCount == b.blocksCount &&
           a.inodesCount == b.inodesCount && a.inodesPerGroup == b.inodesPerGroup &&
           a.inodeSize == b.inodeSize && a.descSize == b.descSize && a.roCompat == b.roCompat &&
           a.incompat == b.incompat && a.checksumSeed == b.checksumSeed;
}

bool SameXfs(const XfsSuperblock& a, const XfsSuperblock& b) {
    return std::memcmp(a.uuid, b.uuid, 16) == 0;
}

bool SameXfsContent(const XfsSuperblock& a, const XfsSuperblock& b) {
    return SameXfs(a, b) && a.blockSize == b.blockSize && a.dataBlocks == b.dataBlocks &&
           a.agBlocks == b.agBlocks && a.agCount == b.agCount && a.sectorSize == b.sectorSize &&
           a.inodeSize == b.inodeSize && a.inodesPerBlockLog == b.inodesPerBlockLog &&
           a.agBlocksLog == b.agBlocksLog && a.version == b.version &&
           a.dirBlockSize == b.dirBlockSize;
}

bool SameBtrfs(const BtrfsSuperblock& a, const BtrfsSuperblock& b) {
    return std::memcmp(a.fsid, b.fsid, 16) == 0;
}

// Alike but for where each mirror sits.
bool SameBtrfsContent(const BtrfsSuperblock& a, const BtrfsSuperblock& b) {
    return SameBtrfs(a, b) && a.totalBytes == b.totalBytes && a.rootTree == b.rootTree &&
           a.chunkRoot == b.chunkRoot && a.nodeSize == b.nodeSize && a.sectorSize == b.sectorSize &&
           a.csumType == b.csumType && std::memcmp(a.metadataUuid, b.metadataUuid, 16) == 0;
}

// One pass over all samples. Boot sectors are deduplicated as they appear, first seen kept. Ext,
// XFS and Btrfs superblocks are weighed as copies and reduced to one per filesystem at the end.
void FindHeaders(const SampleSet& samples, Contexts& c, AnchorScan& out) {
    Copies<ExtSuperblock> ext;
    Copies<XfsSuperblock> xfs;
    Copies<BtrfsSuperblock> btrfs;
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        // The ext magic sits at 0x38 within the superblock, so this matches a sector that starts a
        // superblock copy. The anchor places it at the volume byte the superblock itself gives.
        if (v.Le16(0x38) == 0xEF53) {
            if (auto sb = ParseExtSuperblock(v)) {
                out.anchors.push_back(
                    MakeAnchor(Anchor::Kind::ExtSuperblock, m, sector, sb->VolumeByte() / kSector));
                ext.Add(*sb, ExtSound(*sb, v), SameExtContent);
            }
        }
        if (v.U8(510) == 0x55 && v.U8(511) == 0xAA) {
            // The parsers are tried in this order, and the first that accepts the sector decides
            // its kind; a sector is never taken as two kinds of boot sector.
            if (auto boot = ParseNtfsBoot(v)) {
                out.anchors.push_back(MakeAnchor(Anchor::Kind::NtfsBoot, m, sector, 0,
                                                 boot->BackupVolumeByte() / kSector));
                AddOnce(c.ntfs, *boot, [](const NtfsBoot& a, const NtfsBoot& b) {
                    return a.totalSectors == b.totalSectors && a.mftCluster == b.mftCluster;
                });
            } else if (auto exfat = ParseExfatBoot(v)) {
                // The exFAT boot region is mirrored by the backup boot region that starts at
                // volume sector 12.
                out.anchors.push_back(MakeAnchor(Anchor::Kind::ExfatBoot, m, sector, 0, 12));
                AddOnce(c.exfat, *exfat, [](const ExfatBoot& a, const ExfatBoot& b) {
                    return a.volumeSectors == b.volumeSectors && a.fatOffset == b.fatOffset;
                });
            } else if (auto fat = ParseFatBoot(v)) {
                // A FAT32 backup boot sector gives the anchor a second place; when it is zero, or
                // the volume is FAT12/16, there is only sector 0.
                out.anchors.push_back(MakeAnchor(Anchor::Kind::FatBoot, m, sector, 0,
                                                 fat->fat32 && fat->backupBootSector != 0
                                                     ? fat->backupBootSector
                                                     : ~std::uint64_t{0}));
                AddOnce(c.fat, *fat, [](const FatBoot& a, const FatBoot& b) {
                    return a.totalSectors == b.totalSectors && a.fatSectors == b.fatSectors &&
                           a.reservedSectors == b.reservedSectors;
                });
            }
        }
        // XFS superblocks give headers here but no anchor; XFS anchors come from FindXfs. Every
        // copy weighs 1, so the most common variant wins.
        if (v.Equals(0, "XFSB")) {
            if (auto sb = ParseXfsSuperblock(v)) {
                xfs.Add(*sb, 1, SameXfsContent);
            }
        }
        if (v.Equals(0x40, "_BHRfS_M")) {
            if (auto sb = ParseBtrfsSuperblock(v)) {
                out.anchors.push_back(
                    MakeAnchor(Anchor::Kind::BtrfsSuperblock, m, sector, sb->bytenr / kSector));
                btrfs.Add(*sb, 1, SameBtrfsContent);
            }
        }
    });
    // Each filesystem identity (UUID or fsid) yields a single superblock.
    c.ext = ext.Chosen(SameExt);
    c.xfs = xfs.Chosen(SameXfs);
    c.btrfs = btrfs.Chosen(SameBtrfs);
}

// Volume byte of MFT record `record` through the MFT's runs (contiguous from the boot
// sector's MFT cluster when its own record was not found).
std::uint64_t MftRecordByte(const NtfsBoot& boot, const std::vector<NtfsRun>& runs,
                            std::uint64_t record) {
    // Byte offset of the record within the MFT. Example: recordBytes 1024, clusterBytes 4096,
    // record 10 gives byte 10240, so vcn 2 at offset 2048 into that cluster. A run with firstVcn 0
    // starting at cluster 1000 then places it at (1000 + 2) * 4096 + 2048.
    const std::uint64_t byte = record * boot.recordBytes;
    // No runs are known, so the MFT is taken as one stretch starting at the boot sector's MFT
    // cluster.
    if (runs.empty()) {
        return boot.mftCluster * boot.clusterBytes + byte;
    }
    const std::uint64_t vcn = byte / boot.clusterBytes;
    for (const NtfsRun& run : runs) {
        if (vcn >= run.firstVcn && vcn < run.firstVcn + run.length) {
            return (run.cluster + vcn - run.firstVcn) * boot.clusterBytes +
                   byte % boot.clusterBytes;
        }
    }
    // All ones signals that no run covers this record; the caller skips it.
    return ~std::uint64_t{0};
}

void FindNtfs(const SampleSet& samples, const NtfsBoot& boot, AnchorScan& out) {
    std::vector<Found> records;
    std::vector<NtfsRun> runs;
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        if (!v.Equals(0, "FILE")) {
            return;
        }
        // Sectors that start with "FILE" but give no record number are ignored.
        const auto number = NtfsRecordNumber(v, boot.recordBytes);
        if (!number) {
            return;
        }
        records.push_back({m, sector, *number});
        // Only the first record 0 found supplies the MFT's runs; later ones do not replace them.
        if (*number == 0 && runs.empty()) {
            runs = NtfsDataRuns(v, boot.recordBytes);
        }
    });
    const std::uint64_t volumeSectors = boot.totalSectors;
    for (const Found& f : records) {
        const std::uint64_t byte = MftRecordByte(boot, runs, f.value);
        // Records that cannot be placed, or that land beyond the volume's size, give no anchor.
        if (byte == ~std::uint64_t{0} || byte / kSector >= volumeSectors) {
            continue;
        }
        // The first four records are mirrored in $MFTMirr.
        const std::uint64_t mirror =
            f.value < 4
                ? (boot.mftMirrorCluster * boot.clusterBytes + f.value * boot.recordBytes) / kSector
                : ~std::uint64_t{0};
        // A mirrored record gets a second place inside $MFTMirr; records from 4 on have only their
        // MFT place.
        out.anchors.push_back(
            MakeAnchor(Anchor::Kind::NtfsRecord, f.member, f.sector, byte / kSector, mirror));
    }
}

void FindExt(const SampleSet& samples, const ExtSuperblock& sb, AnchorScan& out) {
    const ExtMetadata meta(sb);
    // The inode and descriptor anchors rest on checksums, so a filesystem without descriptor
    // checksums or metadata_csum gives none.
    if (!meta.HasDescriptorChecksums() || !sb.MetadataCsum()) {
        return;
    }
    std::map<std::uint64_t, std::uint64_t> tables; // group -> first block of its inode table
    EachSector(samples, [&](int, std::uint64_t, ByteView v) {
        if (const auto index = meta.DescriptorBlockIndex(v.Sub(0, sb.blockSize))) {
            const auto list = meta.InodeTables(v.Sub(0, sb.blockSize), *index);
            for (std::size_t i = 0; i < list.size(); ++i) {
                // Group number equals descriptor block index times descriptors per block plus
                // position within the block. emplace keeps the first table found for a group, so a
                // later duplicate is ignored.
                tables.emplace(std::uint64_t{*index} * meta.DescriptorsPerBlock() + i, list[i]);
            }
        }
    });
    if (tables.empty()) {
        return;
    }
    // Inodes are looked for only at offsets inside the sector's first 512 bytes, stepping by the
    // inode size. The view reaches to the span's end, so an inode may run past the sector.
    const std::uint32_t size = sb.inodeSize;
    // A directory inode's first data block, by inode number: the block's "." entry names the
    // inode, so wherever that block is found it says where it belongs, all over the volume
    // where the inode tables sit in the first rows.
    std::map<std::uint32_t, std::uint64_t> directoryBlocks;
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        for (std::uint32_t slot = 0; slot < kSector && slot + size <= v.Size(); slot += size) {
            const ByteView inode = v.Sub(slot, size);
            // The extent header magic at 0x28 (start of i_block) is required, so only
            // extent-mapped inodes are considered.
            if (inode.Le16(0x28) != 0xF30A) {
                continue;
            }
            const auto number = meta.InodeNumber(inode);
            if (!number) {
                continue;
            }
            // Mode a directory, extents in the inode, the first one from logical block 0.
            if ((inode.Le16(0) & 0xF000) == 0x4000 && inode.Le16(0x28 + 2) != 0 &&
                inode.Le16(0x28 + 6) == 0 && inode.Le32(0x28 + 12) == 0) {
                // The first extent's physical start: 16 high bits at +18 and 32 low bits at +20 of
                // i_block.
                const std::uint64_t first =
                    (std::uint64_t{inode.Le16(0x28 + 18)} << 32) | inode.Le32(0x28 + 20);
                // Zero, or a block past the filesystem's end, cannot be a directory's block and is
                // not recorded.
                if (first != 0 && first < sb.blocksCount) {
                    directoryBlocks.emplace(*number, first);
                }
            }
            // Example: inodesPerGroup 8192 and inode 8195 give group 1, index 2.
            const std::uint64_t group = (*number - 1) / sb.inodesPerGroup;
            const std::uint64_t index = (*number - 1) % sb.inodesPerGroup;
            const auto table = tables.find(group);
            if (table == tables.end()) {
                continue;
            }
            const std::uint64_t byte = table->second * sb.blockSize + index * size;
            // The inode must sit in its sector where its table place says it should. Example:
            // inode size 256 and index 2 put it at a byte offset that is a multiple of 512, which
            // matches only slot 0.
            if (byte % kSector != slot) {
                continue;
            }
            out.anchors.push_back(MakeAnchor(Anchor::Kind::ExtInode, m, sector, byte / kSector));
        }
    });
    if (directoryBlocks.empty()) {
        return;
    }
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        // "." (rec_len 12, a directory) then ".." (a directory).
        if (v.Le16(4) != 12 || v.U8(6) != 1 || v.U8(7) != 2 || v.U8(8) != '.' ||
            v.U8(12 + 6) != 2 || v.U8(12 + 7) != 2 || v.U8(12 + 8) != '.' || v.U8(12 + 9) != '.') {
            return;
        }
        // The "." entry's inode field names the directory; a directory whose first block was
        // recorded places this sector at that block's volume sector.
        const auto block = directoryBlocks.find(v.Le32(0));
        if (block != directoryBlocks.end()) {
            out.anchors.push_back(MakeAnchor(Anchor::Kind::ExtDirectory, m, sector,
                                             block->second * sb.blockSize / kSector));
        }
    });
}

void FindFat(const SampleSet& samples, const FatBoot& boot, AnchorScan& out) {
    // Valid cluster numbers run from 2 to clusters + 1, which bounds both the FAT entries and the
    // directory clusters below.
    const std::uint64_t clusters = boot.ClusterCount();
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        if (boot.fat32) {
            // Only FAT32 sectors are tried as table sectors; directory clusters are tried for
            // every FAT kind.
            if (auto index = FatSectorIndex(v.Sub(0, kSector), clusters)) {
                if (*index < boot.fatSectors) {
                    // A FAT sector's volume place is the reserved area plus its index. With more
                    // than one FAT, the same index in the next copy is a second place.
                    const std::uint64_t first = boot.reservedSectors + *index;
                    out.anchors.push_back(MakeAnchor(Anchor::Kind::FatTable, m, sector, first,
                                                     boot.fatCount > 1 ? first + boot.fatSectors
                                                                       : ~std::uint64_t{0}));
                }
            }
        }
        if (auto cluster = FatDirectoryOwnCluster(v)) {
            // Cluster numbers start at 2, so any value from clusters + 2 on lies outside the data
            // area and is rejected.
            if (*cluster < clusters + 2) {
                out.anchors.push_back(MakeAnchor(Anchor::Kind::FatDirectory, m, sector,
                                                 boot.ClusterSector(*cluster)));
            }
        }
    });
}

void FindExfat(const SampleSet& samples, const ExfatBoot& boot, AnchorScan& out) {
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        // As for FAT32 tables, but placed from the exFAT FAT offset and length; a second FAT adds
        // a second place.
        if (auto index = FatSectorIndex(v.Sub(0, kSector), boot.clusterCount)) {
            if (*index < boot.fatLength) {
                const std::uint64_t first = boot.fatOffset + *index;
                out.anchors.push_back(
                    MakeAnchor(Anchor::Kind::ExfatTable, m, sector, first,
                               boot.fatCount > 1 ? first + boot.fatLength : ~std::uint64_t{0}));
            }
        }
    });
}

void FindXfs(const SampleSet& samples, const XfsSuperblock& sb, AnchorScan& out) {
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        // XfsSelfPlace reads the place a structure states for itself; the kind of structure only
        // selects the anchor kind.
        const auto place = XfsSelfPlace(v, sb);
        if (!place) {
            return;
        }
        const Anchor::Kind kind = place->kind == XfsPlace::Kind::AgHeader ? Anchor::Kind::XfsHeader
                                  : place->kind == XfsPlace::Kind::Inode  ? Anchor::Kind::XfsInode
                                                                          : Anchor::Kind::XfsBlock;
        out.anchors.push_back(MakeAnchor(kind, m, sector, place->volumeByte / kSector));
    });
}

void FindBtrfs(const SampleSet& samples, const BtrfsSuperblock& sb, AnchorScan& out) {
    // Starts from the superblock's system chunks; chunk tree leaves found during the scan add
    // more, so every node is mapped only after the whole scan.
    std::vector<BtrfsChunk> chunks = sb.systemChunks;
    std::vector<Found> nodes;
    EachSector(samples, [&](int m, std::uint64_t sector, ByteView v) {
        // Only sectors whose header carries this filesystem's metadata UUID at 0x20 are
        // considered.
        if (!v.Has(0x30, 16) || std::memcmp(v.Data() + 0x20, sb.metadataUuid, 16) != 0) {
            return;
        }
        // A node whose checksum holds, or one cut by a block boundary known by its header
        // alone (blocks smaller than a node). On RAID 5 the parity of an odd number of
        // nodes keeps their UUIDs, and even a valid checksum, at a made-up address: the
        // search leaves out what a candidate puts in parity.
        auto node = ParseBtrfsNode(v, sb, true);
        if (!node) {
            node = ParseBtrfsNode(v, sb, false);
            // A node whose checksum fails is kept only if its header is plausible: logical address
            // a multiple of nodeSize, no more items than 25-byte leaf items could fill, and no
            // interior node without items.
            if (!node || node->logical % sb.nodeSize != 0 || node->items > sb.nodeSize / 25 ||
                (node->level > 0 && node->items == 0)) {
                return;
            }
        }
        nodes.push_back({m, sector, node->logical});
        // Owner 3 is the chunk tree; its leaves hold chunk items that map logical addresses to
        // device offsets.
        if (node->owner == 3 && node->level == 0) {
            for (BtrfsChunk& chunk : BtrfsLeafChunks(v, sb)) {
                chunks.push_back(std::move(chunk));
            }
        }
    });
    for (const Found& f : nodes) {
        for (const BtrfsChunk& chunk : chunks) {
            // Written as a difference so that logical + length cannot overflow.
            if (f.value < chunk.logical || f.value - chunk.logical >= chunk.length) {
                continue;
            }
            const std::uint64_t within = f.value - chunk.logical;
            // The first stripe gives the first place; a second stripe, where the chunk has one,
            // gives the second.
            const std::uint64_t first = (chunk.physical[0] + within) / kSector;
            const std::uint64_t second = chunk.physical.size() > 1
                                             ? (chunk.physical[1] + within) / kSector
                                             : ~std::uint64_t{0};
            out.anchors.push_back(
                MakeAnchor(Anchor::Kind::BtrfsNode, f.member, f.sector, first, second));
            // The first chunk that covers the address decides; later overlapping chunks are not
            // consulted.
            break;
        }
    }
}

} // namespace

const char* AnchorKindName(Anchor::Kind kind) {
    switch (kind) {
    case Anchor::Kind::ExtSuperblock:
        return "ext2/3/4 superblock copies";
    case Anchor::Kind::ExtInode:
        return "ext4 inodes whose checksums name their number";
    case Anchor::Kind::ExtDirectory:
        return "ext4 directory blocks whose \".\" names an inode that places them";
    case Anchor::Kind::NtfsBoot:
        return "NTFS boot sectors";
    case Anchor::Kind::NtfsRecord:
        return "numbered NTFS MFT records";
    case Anchor::Kind::FatBoot:
        return "FAT boot sectors";
    case Anchor::Kind::FatTable:
        return "FAT sectors whose chains name their place";
    case Anchor::Kind::FatDirectory:
        return "FAT directory clusters naming themselves";
    case Anchor::Kind::ExfatBoot:
        return "exFAT boot sectors";
    case Anchor::Kind::ExfatTable:
        return "exFAT FAT sectors whose chains name their place";
    case Anchor::Kind::XfsSuperblock:
        return "XFS superblocks";
    case Anchor::Kind::XfsHeader:
        return "XFS allocation-group headers";
    case Anchor::Kind::XfsBlock:
        return "XFS metadata blocks naming their own address";
    case Anchor::Kind::XfsInode:
        return "XFS inodes naming their own number";
    case Anchor::Kind::BtrfsSuperblock:
        return "Btrfs superblock copies";
    case Anchor::Kind::BtrfsNode:
        return "Btrfs tree nodes naming their own address";
    }
    // Reached only for a kind outside the listed cases.
    return "structures";
}

// Reads only the structures that sit at a volume's start: a boot sector or XFS superblock in
// sector 0, an ext superblock at byte 1024. A start shorter than a sector or than 2048 bytes skips
// the checks that need those bytes.
FilesystemHeaders HeadersAtVolumeStart(ByteView start) {
    FilesystemHeaders found;
    const ByteView boot = start.Sub(0, kSector);
    if (boot.Size() == kSector && boot.U8(510) == 0x55 && boot.U8(511) == 0xAA) {
        if (auto ntfs = ParseNtfsBoot(boot)) {
            found.ntfs.push_back(*ntfs);
        } else if (auto exfat = ParseExfatBoot(boot)) {
            found.exfat.push_back(*exfat);
        } else if (auto fat = ParseFatBoot(boot)) {
            found.fat.push_back(*fat);
        }
    }
    // Checked independently of the 0x55AA test, so a sector is tested as an XFS superblock as
    // well.
    if (boot.Size() == kSector && boot.Equals(0, "XFSB")) {
        if (auto sb = ParseXfsSuperblock(boot)) {
            found.xfs.push_back(*sb);
        }
    }
    // An ext superblock whose checksum fails is no more than a made-up one.
    const ByteView ext = start.Sub(1024, 1024);
    if (ext.Size() == 1024 && ext.Le16(0x38) == 0xEF53) {
        // Unlike the member scan, which keeps failed copies at soundness 0, only an ext superblock
        // whose checksum holds or that has none is accepted here.
        if (auto sb = ParseExtSuperblock(ext); sb && ExtSound(*sb, ext) != 0) {
            found.ext.push_back(*sb);
        }
    }
    return found;
}

// True when no filesystem of any of the six kinds was found.
bool Empty(const FilesystemHeaders& h) {
    return h.ext.empty() && h.ntfs.empty() && h.fat.empty() && h.exfat.empty() && h.xfs.empty() &&
           h.btrfs.empty();
}

// Headers found in the samples come first, then the known ones. Each header then adds its
// filesystem's name and size in sectors and runs that filesystem's anchor scan, in the order ext,
// NTFS, FAT, exFAT, XFS, Btrfs.
AnchorScan ScanAnchors(const SampleSet& samples, const FilesystemHeaders& known) {
    AnchorScan out;
    Contexts& c = out.headers;
    FindHeaders(samples, c, out);
    // Appends the caller's headers as they are, without merging them with those found in the
    // samples.
    auto addKnown = [](auto& list, const auto& more) {
        list.insert(list.end(), more.begin(), more.end());
    };
    addKnown(c.ext, known.ext);
    addKnown(c.ntfs, known.ntfs);
    addKnown(c.fat, known.fat);
    addKnown(c.exfat, known.exfat);
    addKnown(c.xfs, known.xfs);
    addKnown(c.btrfs, known.btrfs);
    for (const auto& sb : c.ext) {
        out.filesystems.push_back({"ext2/3/4", sb.VolumeBytes() / kSector});
        FindExt(samples, sb, out);
    }
    for (const auto& boot : c.ntfs) {
        out.filesystems.push_back({"NTFS", boot.totalSectors});
        FindNtfs(samples, boot, out);
    }
    for (const auto& boot : c.fat) {
        out.filesystems.push_back({boot.fat32 ? "FAT32" : "FAT12/16", boot.totalSectors});
        FindFat(samples, boot, out);
    }
    for (const auto& boot : c.exfat) {
        out.filesystems.push_back({"exFAT", boot.volumeSectors});
        FindExfat(samples, boot, out);
    }
    for (const auto& sb : c.xfs) {
        out.filesystems.push_back({"XFS", sb.VolumeBytes() / kSector});
        FindXfs(samples, sb, out);
    }
    for (const auto& sb : c.btrfs) {
        out.filesystems.push_back({"Btrfs", sb.totalBytes / kSector});
        FindBtrfs(samples, sb, out);
    }
    return out;
}

} // namespace orvane::detect
