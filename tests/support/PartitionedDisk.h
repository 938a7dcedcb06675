#pragma once

// Whole-disk images for tests: a partition table (MBR, or GPT with its protective MBR and its
// backup at the disk's end) written byte by byte from the public layouts, by this file's own
// code (the CRC too), and each partition's bytes at its place.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orvane::test {

struct DiskPartition {
    std::uint64_t firstSector = 0;
    std::vector<std::byte> bytes; // the partition's length is bytes.size() / 512
    std::uint8_t mbrType = 0xfd;  // Linux RAID
};

enum class DiskTable { Mbr, Gpt };

// The sectors a GPT leaves at the disk's end for its backup (entries and header).
inline constexpr std::uint64_t kGptBackupSectors = 33;

namespace partitioned_disk {

inline void Put32(std::vector<std::byte>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = std::byte((v >> (8 * i)) & 0xff);
    }
}

inline void Put64(std::vector<std::byte>& b, std::size_t at, std::uint64_t v) {
    Put32(b, at, v & 0xffffffff);
    Put32(b, at + 4, v >> 32);
}

// CRC-32 (IEEE, reflected), bit by bit.
inline std::uint32_t Crc32(const std::byte* data, std::size_t length) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= static_cast<std::uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void MbrEntry(std::vector<std::byte>& disk, int index, std::uint8_t type,
                     std::uint64_t first, std::uint64_t count) {
    const std::size_t at = 446 + 16 * static_cast<std::size_t>(index);
    disk[at + 4] = std::byte{type};
    Put32(disk, at + 8, first);
    Put32(disk, at + 12, count);
}

// A GPT header at headerSector naming the entries at entriesSector; the other header at
// alternate.
inline void GptHeader(std::vector<std::byte>& disk, std::uint64_t headerSector,
                      std::uint64_t alternate, std::uint64_t entriesSector,
                      std::uint64_t diskSectors, std::uint32_t entriesCrc) {
    const std::size_t h = headerSector * 512;
    std::memcpy(disk.data() + h, "EFI PART", 8);
    Put32(disk, h + 8, 0x00010000);
    Put32(disk, h + 12, 92);
    Put64(disk, h + 24, headerSector);
    Put64(disk, h + 32, alternate);
    Put64(disk, h + 40, 34);
    Put64(disk, h + 48, diskSectors - 34);
    disk[h + 56] = std::byte{0x42}; // a disk GUID
    Put64(disk, h + 72, entriesSector);
    Put32(disk, h + 80, 128);
    Put32(disk, h + 84, 128);
    Put32(disk, h + 88, entriesCrc);
    Put32(disk, h + 16, Crc32(disk.data() + h, 92));
}

} // namespace partitioned_disk

// A disk of diskSectors sectors holding `partitions` (numbered in the given order) under a
// table of `kind`. A GPT disk keeps its last kGptBackupSectors + 1 sectors for the backup
// table; a partition may reach up to them.
inline std::vector<std::byte> PartitionedDisk(DiskTable kind, std::uint64_t diskSectors,
                                              const std::vector<DiskPartition>& partitions) {
    using namespace partitioned_disk;
    std::vector<std::byte> disk(diskSectors * 512);
    for (const DiskPartition& p : partitions) {
        std::memcpy(disk.data() + p.firstSector * 512, p.bytes.data(), p.bytes.size());
    }
    disk[510] = std::byte{0x55};
    disk[511] = std::byte{0xaa};
    if (kind == DiskTable::Mbr) {
        for (std::size_t i = 0; i < partitions.size() && i < 4; ++i) {
            MbrEntry(disk, static_cast<int>(i), partitions[i].mbrType, partitions[i].firstSector,
                     partitions[i].bytes.size() / 512);
        }
        return disk;
    }
    MbrEntry(disk, 0, 0xee, 1, std::min<std::uint64_t>(diskSectors - 1, 0xffffffffu));
    std::vector<std::byte> entries(128 * 128);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        const std::size_t at = i * 128;
        entries[at] = std::byte{0xaf};       // a type GUID that is not zero
        entries[at + 16] = std::byte(i + 1); // a partition GUID
        Put64(entries, at + 32, partitions[i].firstSector);
        Put64(entries, at + 40, partitions[i].firstSector + partitions[i].bytes.size() / 512 - 1);
    }
    const std::uint32_t crc = Crc32(entries.data(), entries.size());
    const std::uint64_t backupEntries = diskSectors - kGptBackupSectors;
    std::memcpy(disk.data() + 2 * 512, entries.data(), entries.size());
    std::memcpy(disk.data() + backupEntries * 512, entries.data(), entries.size());
    GptHeader(disk, 1, diskSectors - 1, 2, diskSectors, crc);
    GptHeader(disk, diskSectors - 1, 1, backupEntries, diskSectors, crc);
    return disk;
}

} // namespace orvane::test
