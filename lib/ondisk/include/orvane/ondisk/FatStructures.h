#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::ondisk {

// A FAT12/16/32 boot sector. FAT32 keeps a backup at sector 6 and its FSInfo sector at 1.
struct FatBoot {
    std::uint32_t sectorsPerCluster = 0;
    std::uint32_t reservedSectors = 0;
    std::uint32_t fatCount = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t rootEntries = 0; // FAT12/16 only
    std::uint64_t totalSectors = 0;
    std::uint32_t backupBootSector = 0; // FAT32 only, 0 when none
    std::uint32_t rootCluster = 0;      // FAT32 only: first cluster of the root directory
    bool fat32 = false;

    std::uint64_t FirstDataSector() const {
        return reservedSectors + std::uint64_t{fatCount} * fatSectors +
               (rootEntries * 32 + 511) / 512;
    }
    std::uint64_t ClusterCount() const {
        const std::uint64_t data = FirstDataSector();
        return totalSectors > data ? (totalSectors - data) / sectorsPerCluster : 0;
    }
    // First sector of the volume that holds cluster `cluster` (clusters count from 2).
    std::uint64_t ClusterSector(std::uint32_t cluster) const {
        return FirstDataSector() + std::uint64_t{cluster - 2} * sectorsPerCluster;
    }
};

std::optional<FatBoot> ParseFatBoot(ByteView sector);

// A sector of a file allocation table with 32-bit entries (FAT32 and exFAT) tells its own
// index within the table when enough of its entries chain to the next cluster: entry i holding
// i + 1 puts entry i at position i of the table. Returns the sector's index within the table
// when at least `minimumVotes` entries agree on one index and none of the chained entries
// points beyond clusterLimit; otherwise nothing.
std::optional<std::uint32_t> FatSectorIndex(ByteView sector, std::uint64_t clusterLimit,
                                            int minimumVotes = 8);

// A directory cluster of FAT starts with its "." entry, which names the cluster itself, then
// "..". Returns that cluster number.
std::optional<std::uint32_t> FatDirectoryOwnCluster(ByteView sector);

// The first clusters of the subdirectories a FAT directory's entries name ("." and ".."
// left out), in entry order.
std::vector<std::uint32_t> FatSubdirectories(ByteView entries);

// An exFAT boot sector. The main boot region is sectors 0 to 11, the backup 12 to 23.
struct ExfatBoot {
    std::uint64_t volumeSectors = 0;
    std::uint32_t fatOffset = 0; // sectors
    std::uint32_t fatLength = 0;
    std::uint32_t clusterHeapOffset = 0;
    std::uint32_t clusterCount = 0;
    std::uint32_t rootCluster = 0;
    std::uint32_t sectorShift = 9;
    std::uint32_t clusterShift = 0; // sectors per cluster, as a power of two
    std::uint32_t fatCount = 1;
};

std::optional<ExfatBoot> ParseExfatBoot(ByteView sector);

// What the entries of an exFAT directory hold: entry sets whose set checksum holds or fails,
// and the subdirectories the good ones name. The sets are read up to the end-of-directory
// entry or the end of the bytes; a set cut by that end is not counted.
struct ExfatDirectory {
    struct Subdirectory {
        std::uint32_t firstCluster = 0;
        std::uint64_t bytes = 0;
        bool contiguous = false; // NoFatChain: no FAT entries to follow
    };
    int goodSets = 0;
    int badSets = 0;
    bool ended = false; // an end-of-directory entry was met
    std::vector<Subdirectory> subdirectories;
};

ExfatDirectory ParseExfatDirectory(ByteView entries);

} // namespace orvane::ondisk
