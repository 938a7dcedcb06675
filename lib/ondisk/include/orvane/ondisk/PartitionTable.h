#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::ondisk {

// One partition, numbered as Linux numbers it: the GPT entry index + 1; on MBR disks 1 to 4
// for the primary entries and 5 on for the logical partitions, in chain order.
struct Partition {
    int number = 0;
    std::uint64_t firstSector = 0; // from the start of the device
    std::uint64_t sectorCount = 0;
    std::uint8_t mbrType = 0; // 0 on GPT
};

struct PartitionTable {
    enum class Kind { None, Mbr, Gpt } kind = Kind::None;
    std::vector<Partition> partitions; // in number order; extended containers left out
};

// Reads sectorCount 512-byte sectors at firstSector into out; false when they cannot be read.
using SectorSource =
    std::function<bool(std::uint64_t firstSector, std::uint32_t sectorCount, std::byte* out)>;

// Reads the partition table of a device of deviceSectors sectors. A protective MBR leads to
// the GPT (the backup header at the last sector serves when the primary one fails its
// checks). Every field is checked against the device size: a partition that would reach past
// the end, a GPT with an absurd entry count, or a loop in the logical-partition chain ends the
// reading of that part and keeps what was sound. Returns Kind::None when there is no table.
PartitionTable ReadPartitionTable(const SectorSource& read, std::uint64_t deviceSectors);

} // namespace orvane::ondisk
