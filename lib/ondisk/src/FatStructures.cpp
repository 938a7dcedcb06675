/*
 * Recognises FAT and exFAT structures in raw sectors. ParseFatBoot and ParseExfatBoot check a boot
 * sector's signatures and geometry before returning its fields. FatSectorIndex guesses which
 * allocation-table sector a loose sector came from, using the links it holds. The directory
 * readers find a directory's own cluster or the first clusters of its subdirectories. The
 * functions share no state.
 */
#include "orvane/ondisk/FatStructures.h"

#include <map>

namespace orvane::ondisk {

namespace {

bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

std::optional<FatBoot> ParseFatBoot(ByteView s) {
    const std::uint8_t jump = s.U8(0);
    if ((jump != 0xEB && jump != 0xE9) || s.U8(510) != 0x55 || s.U8(511) != 0xAA ||
        s.Le16(0x0B) != 512) {
        return std::nullopt;
    }
    FatBoot boot;
    boot.sectorsPerCluster = s.U8(0x0D);
    boot.reservedSectors = s.Le16(0x0E);
    boot.fatCount = s.U8(0x10);
    boot.rootEntries = s.Le16(0x11);
    boot.totalSectors = s.Le16(0x13) != 0 ? s.Le16(0x13) : s.Le32(0x20);
    const std::uint8_t media = s.U8(0x15);
    boot.fatSectors = s.Le16(0x16);
    // A zero 16-bit table size selects FAT32, whose table size, backup boot sector and root
    // cluster come from the extended fields. Such a sector must then have no fixed root entries,
    // the FAT32 label at 0x52, and a backup sector inside the reserved area.
    if (boot.fatSectors == 0) {
        boot.fat32 = true;
        boot.fatSectors = s.Le32(0x24);
        boot.backupBootSector = s.Le16(0x32);
        boot.rootCluster = s.Le32(0x2C);
        if (boot.rootEntries != 0 || !s.Equals(0x52, "FAT32   ") ||
            boot.backupBootSector >= boot.reservedSectors) {
            return std::nullopt;
        }
    }
    if (!IsPowerOfTwo(boot.sectorsPerCluster) || boot.sectorsPerCluster > 128 ||
        boot.reservedSectors == 0 || boot.fatCount == 0 || boot.fatCount > 2 ||
        boot.fatSectors == 0 || (media != 0xF0 && media < 0xF8) ||
        boot.FirstDataSector() >= boot.totalSectors || boot.ClusterCount() == 0 ||
        boot.ClusterCount() > 0x0FFFFFF5) {
        return std::nullopt;
    }
    return boot;
}

// Each 28-bit value v is taken as a link to the next cluster, so it should sit at table entry v-1.
// Slot k of sector i is entry 128*i+k, so when v-1-k divides by 128 the slot votes for index
// (v-1-k)/128; for example k=5 and v=134 vote for index 1. The index with the most votes wins,
// with ties going to the lowest since the map iterates in ascending order. The winner must reach
// minimumVotes.
std::optional<std::uint32_t> FatSectorIndex(ByteView sector, std::uint64_t clusterLimit,
                                            int minimumVotes) {
    constexpr std::uint32_t kPerSector = 128;
    std::map<std::uint32_t, int> votes;
    for (std::uint32_t k = 0; k < kPerSector; ++k) {
        const std::uint32_t value = sector.Le32(4 * k) & 0x0FFFFFFF;
        if (value < 3 || value >= 0x0FFFFFF7) {
            continue;
        }
        if (value >= clusterLimit + 2) {
            return std::nullopt; // a chain out of the volume: not a table sector
        }
        const std::uint32_t entry = value - 1;
        if (entry >= k && (entry - k) % kPerSector == 0) {
            ++votes[(entry - k) / kPerSector];
        }
    }
    std::optional<std::uint32_t> best;
    int bestVotes = 0;
    for (const auto& [index, count] : votes) {
        if (count > bestVotes) {
            best = index;
            bestVotes = count;
        }
    }
    if (bestVotes < minimumVotes) {
        return std::nullopt;
    }
    return best;
}

// A cluster is taken as a directory's first one when it opens with '.' and '..' entries that both
// carry the 0x10 attribute bit. The result is the cluster the '.' entry names, with its high half
// at offset 20 and its low half at 26.
std::optional<std::uint32_t> FatDirectoryOwnCluster(ByteView s) {
    if (!s.Equals(0, ".          ") || (s.U8(11) & 0x10) == 0 || !s.Equals(32, "..         ") ||
        (s.U8(32 + 11) & 0x10) == 0) {
        return std::nullopt;
    }
    const std::uint32_t cluster = (std::uint32_t{s.Le16(20)} << 16) | s.Le16(26);
    if (cluster < 2) {
        return std::nullopt;
    }
    return cluster;
}

// Walks 32-byte entries until one has a zero first byte. It skips entries starting with 0xE5 or
// '.', entries with attribute 0x0F, and any whose 0x18 bits are not exactly 0x10; each remaining
// entry yields its first cluster when that is at least 2.
std::vector<std::uint32_t> FatSubdirectories(ByteView entries) {
    std::vector<std::uint32_t> clusters;
    for (std::size_t at = 0; at + 32 <= entries.Size(); at += 32) {
        const std::uint8_t first = entries.U8(at);
        if (first == 0) {
            break;
        }
        const std::uint8_t attributes = entries.U8(at + 11);
        if (first == 0xE5 || first == '.' || attributes == 0x0F || (attributes & 0x18) != 0x10) {
            continue;
        }
        const std::uint32_t cluster =
            (std::uint32_t{entries.Le16(at + 20)} << 16) | entries.Le16(at + 26);
        if (cluster >= 2) {
            clusters.push_back(cluster);
        }
    }
    return clusters;
}

ExfatDirectory ParseExfatDirectory(ByteView entries) {
    ExfatDirectory out;
    for (std::size_t at = 0; at + 32 <= entries.Size();) {
        const std::uint8_t type = entries.U8(at);
        if (type == 0) {
            out.ended = true;
            break;
        }
        if (type != 0x85) {
            at += 32;
            continue;
        }
        const std::size_t secondaries = entries.U8(at + 1);
        // A set spans its primary entry plus the secondary count from byte 1, so 2 secondaries
        // give 96 bytes.
        const std::size_t length = (secondaries + 1) * 32;
        if (secondaries >= 2 && secondaries <= 18 && !entries.Has(at, length)) {
            break; // a set the view cuts off: it goes on in the next cluster, unjudged
        }
        if (secondaries < 2 || !entries.Has(at, length)) {
            ++out.badSets;
            at += 32;
            continue;
        }
        // Rotate-right-and-add over the whole set, skipping bytes 2 and 3 where the stored sum
        // lies. A mismatch, or a first secondary that is not type 0xC0, counts the set as bad and
        // resumes the scan one entry later.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < length; ++i) {
            if (i == 2 || i == 3) {
                continue;
            }
            sum = static_cast<std::uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) +
                                             entries.U8(at + i));
        }
        if (sum != entries.Le16(at + 2) || entries.U8(at + 32) != 0xC0) {
            ++out.badSets;
            at += 32;
            continue;
        }
        ++out.goodSets;
        // A set with the 0x10 attribute bit records a subdirectory taken from its first secondary:
        // the first cluster at 20, the byte size at 24, and contiguity from flag value 2 of byte
        // 1.
        if ((entries.Le16(at + 4) & 0x10) != 0) {
            ExfatDirectory::Subdirectory sub;
            sub.firstCluster = entries.Le32(at + 32 + 20);
            sub.bytes = entries.Le64(at + 32 + 24);
            sub.contiguous = (entries.U8(at + 32 + 1) & 2) != 0;
            if (sub.firstCluster >= 2) {
                out.subdirectories.push_back(sub);
            }
        }
        at += length;
    }
    return out;
}

// Requires the signature at 3, zeros in the 53 bytes from 11, and 512-byte sectors (shift 9). The
// FAT region must end at or before the cluster heap, summed in 64 bits so fatLength*fatCount
// cannot wrap, and the heap must start inside the volume. The root cluster must lie from 2 up to
// clusterCount+1.
std::optional<ExfatBoot> ParseExfatBoot(ByteView s) {
    if (!s.Equals(3, "EXFAT   ") || s.U8(510) != 0x55 || s.U8(511) != 0xAA ||
        !s.Sub(11, 53).IsAllZero()) {
        return std::nullopt;
    }
    ExfatBoot boot;
    boot.volumeSectors = s.Le64(0x48);
    boot.fatOffset = s.Le32(0x50);
    boot.fatLength = s.Le32(0x54);
    boot.clusterHeapOffset = s.Le32(0x58);
    boot.clusterCount = s.Le32(0x5C);
    boot.rootCluster = s.Le32(0x60);
    boot.sectorShift = s.U8(0x6C);
    boot.clusterShift = s.U8(0x6D);
    boot.fatCount = s.U8(0x6E);
    if (boot.sectorShift != 9 || boot.clusterShift > 16 || boot.fatCount < 1 || boot.fatCount > 2 ||
        boot.fatOffset < 24 || boot.fatLength == 0 ||
        boot.clusterHeapOffset < boot.fatOffset + std::uint64_t{boot.fatLength} * boot.fatCount ||
        boot.volumeSectors <= boot.clusterHeapOffset || boot.rootCluster < 2 ||
        boot.rootCluster >= std::uint64_t{boot.clusterCount} + 2) {
        return std::nullopt;
    }
    return boot;
}

} // namespace orvane::ondisk
