#pragma once

// Whole member disks of md arrays that live in partitions: each array striped from a known
// volume by the tests' own striper, its superblocks written by the tests' own md writer into
// the partitions, the disks laid out by the tests' own partition table writer.

#include "ArrayStriper.h"
#include "MdSuperblockWriter.h"
#include "PartitionedDisk.h"
#include "TempFolder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// The bytes of one md area (a partition): `data` padded to areaSectors, with the superblock
// `f` written where its version keeps it on an area of that size.
inline std::vector<std::byte> MdArea(const TempFolder& folder, std::vector<std::byte> data,
                                     std::uint64_t areaSectors, const MdFixture& f) {
    data.resize(areaSectors * 512);
    const std::string path = folder.File("md-area.tmp");
    WriteWholeFile(path, data);
    WriteMdSuperblock(path, f);
    return ReadWholeFile(path);
}

// The superblock of `slot` in an array of `members`.
inline MdFixture MdMemberFixture(int major, int minor, const std::array<std::uint8_t, 16>& uuid,
                                 std::int32_t level, std::uint32_t chunkSectors, int members,
                                 int slot, std::uint64_t usedSectors, std::uint64_t dataOffset,
                                 std::uint64_t dataSize) {
    MdFixture f;
    f.major = major;
    f.minor = minor;
    f.uuid = uuid;
    f.level = level;
    f.layout = level == 5 ? 2 : 0; // left-symmetric
    f.chunkSectors = chunkSectors;
    f.raidDisks = static_cast<std::uint32_t>(members);
    f.usedSectors = usedSectors;
    f.dataOffset = dataOffset;
    f.dataSize = dataSize;
    f.roles.assign(static_cast<std::size_t>(members), 0xffff);
    f.devNumber = static_cast<std::uint32_t>(slot);
    f.roles[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(slot);
    return f;
}

struct MdDiskSet {
    std::vector<std::string> disks; // in slot order
    std::vector<std::byte> volume;  // what the array holds, whole rows
    std::uint64_t partitionStart = 0;
    std::uint64_t partitionSectors = 0;
    std::uint64_t diskSectors = 0;
};

// Three whole disks whose last partition (from sector 2048 to the end the table leaves) holds
// a member of an md RAID 5 (left-symmetric, 64-sector chunks, data from the partition's start)
// with its superblock at the partition's end: 0.90 (major 0) or 1.0 (major 1). With an MBR
// the partition ends at the disk's end; a GPT keeps its backup there, and the disk's size is
// chosen so that a 0.90 superblock of the partition still lies where a whole disk's would.
// extraUsed: sectors added to the superblocks' size field (beyond the data striped).
inline MdDiskSet RaidFiveInLastPartitions(const TempFolder& folder, DiskTable table, int major,
                                          std::uint64_t extraUsed = 0) {
    constexpr std::uint64_t kRows = 40;
    constexpr std::uint32_t kChunk = 64;
    MdDiskSet set;
    set.volume = PatternBytes(kRows * 2 * kChunk * 512, 7700 + static_cast<std::uint64_t>(major));
    StripeGeometry g{1, ParityLayout::LeftSymmetric, 3, kChunk, 0};
    const std::vector<std::vector<std::byte>> stripes = StripeImage(set.volume, g);
    set.partitionStart = 2048;
    set.diskSectors = table == DiskTable::Mbr ? 4908 : 128 * 39 + 40;
    set.partitionSectors = set.diskSectors - set.partitionStart -
                           (table == DiskTable::Gpt ? kGptBackupSectors + 1 : 0);
    const std::uint64_t p = set.partitionSectors;
    const std::array<std::uint8_t, 16> uuid = {0xd5, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
                                               0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0, 0xf0};
    for (int slot = 0; slot < 3; ++slot) {
        const std::uint64_t place1 = (p - 16) & ~std::uint64_t{7};
        const MdFixture f = MdMemberFixture(major, major == 0 ? 90 : 0, uuid, 5, kChunk, 3, slot,
                                            kRows * kChunk + extraUsed, 0, place1);
        set.disks.push_back(folder.File("disk" + std::to_string(slot) + ".img"));
        WriteWholeFile(set.disks.back(), PartitionedDisk(table, set.diskSectors,
                                                         {{set.partitionStart,
                                                           MdArea(folder, stripes[slot], p, f)}}));
    }
    return set;
}

// Three NAS disks under MBRs: partition 1 (from sector 2048) holds a member of a RAID 1 of
// three in md 0.90, partition 2 (from sector 4096 to the disk's end) a member of a RAID 5 of
// three in md 1.2 with its data 64 sectors in.
struct NasDisks {
    std::vector<std::string> disks;
    std::array<std::uint8_t, 16> mirrorUuid{};
    std::vector<std::byte> mirrorVolume;
    std::array<std::uint8_t, 16> dataUuid{};
    std::vector<std::byte> dataVolume; // whole rows
};

inline NasDisks NasDiskSet(const TempFolder& folder) {
    NasDisks nas;
    nas.mirrorUuid = {0x5e, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                      0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    nas.dataUuid = {0xda, 0x7a, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                    0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};
    constexpr std::uint64_t kMirrorSectors = 600;
    constexpr std::uint64_t kMirrorPartition = 1024;
    constexpr std::uint32_t kChunk = 64;
    constexpr std::uint64_t kRows = 30;
    constexpr std::uint64_t kDataOffset = 64;
    constexpr std::uint64_t kDataPartition = kDataOffset + kRows * kChunk + 100;
    nas.mirrorVolume = PatternBytes(kMirrorSectors * 512, 81);
    nas.dataVolume = PatternBytes(kRows * 2 * kChunk * 512, 82);
    StripeGeometry g{1, ParityLayout::LeftSymmetric, 3, kChunk, kDataOffset};
    const std::vector<std::vector<std::byte>> stripes = StripeImage(nas.dataVolume, g);
    for (int slot = 0; slot < 3; ++slot) {
        const MdFixture mirror =
            MdMemberFixture(0, 90, nas.mirrorUuid, 1, 0, 3, slot, kMirrorSectors, 0, 0);
        const MdFixture data =
            MdMemberFixture(1, 2, nas.dataUuid, 5, kChunk, 3, slot, kRows * kChunk, kDataOffset,
                            kDataPartition - kDataOffset);
        nas.disks.push_back(folder.File("nas" + std::to_string(slot) + ".img"));
        WriteWholeFile(
            nas.disks.back(),
            PartitionedDisk(DiskTable::Mbr, 4096 + kDataPartition,
                            {{2048, MdArea(folder, nas.mirrorVolume, kMirrorPartition, mirror)},
                             {4096, MdArea(folder, stripes[slot], kDataPartition, data)}}));
    }
    return nas;
}

} // namespace orvane::test
