/*
 * Reads a device's partition table through a sector-reading callback. Sector 0 must end in 55 AA.
 * When any of its four entries has type 0xEE, the GPT header at sector 1 is tried, then the one in
 * the last sector. If neither passes its checks, the four MBR entries are read, and ReadLogical
 * follows the EBR chain of each extended entry. Every partition kept lies wholly inside the
 * device. A default-constructed table comes back when no scheme yields a partition.
 */
#include "orvane/ondisk/PartitionTable.h"

#include "orvane/ondisk/ByteView.h"
#include "orvane/ondisk/Crc.h"

#include <algorithm>
#include <array>
#include <set>

namespace orvane::ondisk {

namespace {

constexpr std::size_t kSector = 512;
// Bounds the EBRs followed in one chain, even when the chain never repeats a sector.
constexpr int kMaxLogical = 128;
// With entrySize at most 4096, this caps the entry array at 4 MiB.
constexpr std::uint32_t kMaxGptEntries = 1024;

bool IsExtended(std::uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool ReadSector(const SectorSource& read, std::uint64_t sector,
                std::array<std::byte, kSector>& out) {
    return read(sector, 1, out.data());
}

bool HasBootSignature(ByteView sector) {
    return sector.U8(510) == 0x55 && sector.U8(511) == 0xAA;
}

bool Fits(std::uint64_t first, std::uint64_t count, std::uint64_t deviceSectors) {
    // Comparing count with deviceSectors - first, rather than first + count with deviceSectors,
    // cannot overflow; first < deviceSectors keeps that subtraction positive. With 150 sectors,
    // first 100 fits with count 50 but not with count 51.
    return count > 0 && first < deviceSectors && count <= deviceSectors - first;
}

// The GPT whose header sits at headerSector; empty when it fails any check.
std::vector<Partition> ReadGpt(const SectorSource& read, std::uint64_t headerSector,
                               std::uint64_t deviceSectors, bool& valid) {
    valid = false;
    std::array<std::byte, kSector> header{};
    if (!ReadSector(read, headerSector, header)) {
        return {};
    }
    ByteView h(header.data(), header.size());
    // The CRC covers headerSize bytes of this one-sector buffer, hence the 92..512 range. The
    // header's own LBA at 24 must equal the sector it was read from.
    const std::uint32_t headerSize = h.Le32(12);
    if (!h.Equals(0, "EFI PART") || headerSize < 92 || headerSize > kSector ||
        h.Le64(24) != headerSector) {
        return {};
    }
    // The CRC is computed with its own field (bytes 16..19) zeroed, on a copy, so h still yields
    // the stored value.
    std::array<std::byte, kSector> zeroed = header;
    std::fill(zeroed.begin() + 16, zeroed.begin() + 20, std::byte{0});
    if (Crc32(ByteView(zeroed.data(), headerSize)) != h.Le32(16)) {
        return {};
    }
    const std::uint64_t entriesSector = h.Le64(72);
    const std::uint32_t count = h.Le32(80);
    const std::uint32_t entrySize = h.Le32(84);
    if (count == 0 || count > kMaxGptEntries || entrySize < 128 || entrySize > 4096 ||
        entrySize % 8 != 0) {
        return {};
    }
    // Rounds up to whole sectors, e.g. 128 entries of 128 bytes = 16384 bytes = 32 sectors.
    const std::uint64_t bytes = std::uint64_t{count} * entrySize;
    const std::uint64_t sectors = (bytes + kSector - 1) / kSector;
    if (!Fits(entriesSector, sectors, deviceSectors)) {
        return {};
    }
    std::vector<std::byte> entries(sectors * kSector);
    if (!read(entriesSector, static_cast<std::uint32_t>(sectors), entries.data())) {
        return {};
    }
    ByteView all(entries.data(), entries.size());
    // Only count * entrySize bytes are covered, not the padding of the last sector.
    if (Crc32(all.Sub(0, bytes)) != h.Le32(88)) {
        return {};
    }
    valid = true;
    std::vector<Partition> partitions;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ByteView entry = all.Sub(std::size_t{i} * entrySize, entrySize);
        // An entry whose first 16 bytes are zero is skipped.
        if (entry.Sub(0, 16).IsAllZero()) {
            continue;
        }
        const std::uint64_t first = entry.Le64(32);
        const std::uint64_t last = entry.Le64(40);
        if (last < first || !Fits(first, last - first + 1, deviceSectors)) {
            continue;
        }
        // Numbers follow the entry index, so skipped entries leave gaps; GPT partitions carry type
        // 0.
        partitions.push_back({static_cast<int>(i) + 1, first, last - first + 1, 0});
    }
    return partitions;
}

// Follows one extended partition's chain. number is the next logical partition's number: it
// goes on across the chains of a table with more than one extended partition, as Linux
// numbers them (the first chain's partitions 5, 6, the second's 7, ...).
void ReadLogical(const SectorSource& read, std::uint64_t extendedStart, std::uint64_t extendedCount,
                 std::uint64_t deviceSectors, int& number, std::vector<Partition>& out) {
    std::set<std::uint64_t> visited;
    std::uint64_t ebr = extendedStart;
    for (int step = 0; step < kMaxLogical; ++step) {
        // A sector already seen means the chain loops back, so reading stops there.
        if (!visited.insert(ebr).second) {
            return; // a chain that loops
        }
        std::array<std::byte, kSector> sector{};
        if (!ReadSector(read, ebr, sector)) {
            return;
        }
        ByteView s(sector.data(), sector.size());
        if (!HasBootSignature(s)) {
            return;
        }
        const ByteView own = s.Sub(446, 16);
        const ByteView next = s.Sub(462, 16);
        const std::uint8_t type = own.U8(4);
        // The own entry's start is relative to this EBR, while the next link's start is relative
        // to the extended partition's start.
        const std::uint64_t first = ebr + own.Le32(8);
        const std::uint64_t count = own.Le32(12);
        // A logical partition is kept only when it lies inside its extended partition.
        if (type != 0 && Fits(first, count, deviceSectors) && first >= extendedStart &&
            first + count <= extendedStart + extendedCount) {
            out.push_back({number++, first, count, type});
        }
        if (!IsExtended(next.U8(4)) || next.Le32(8) == 0) {
            return;
        }
        ebr = extendedStart + next.Le32(8);
        if (ebr >= extendedStart + extendedCount) {
            return;
        }
    }
}

} // namespace

PartitionTable ReadPartitionTable(const SectorSource& read, std::uint64_t deviceSectors) {
    PartitionTable table;
    std::array<std::byte, kSector> mbr{};
    // At least two sectors are needed so that the backup header sector, deviceSectors - 1, is not
    // sector 0.
    if (deviceSectors < 2 || !ReadSector(read, 0, mbr)) {
        return table;
    }
    ByteView m(mbr.data(), mbr.size());
    if (!HasBootSignature(m)) {
        return table;
    }
    bool protective = false;
    for (int i = 0; i < 4; ++i) {
        protective = protective || m.U8(446 + 16 * i + 4) == 0xEE;
    }
    if (protective) {
        bool valid = false;
        auto partitions = ReadGpt(read, 1, deviceSectors, valid);
        if (!valid) {
            partitions = ReadGpt(read, deviceSectors - 1, deviceSectors, valid);
        }
        if (valid) {
            table.kind = PartitionTable::Kind::Gpt;
            table.partitions = std::move(partitions);
            return table;
        }
    }
    // A boot sector of a filesystem also ends in 55 AA; an MBR's entries have status 0 or
    // 0x80 and lie within the device.
    std::vector<Partition> partitions;
    int nextLogical = 5;
    for (int i = 0; i < 4; ++i) {
        const ByteView entry = m.Sub(446 + 16 * i, 16);
        const std::uint8_t status = entry.U8(0);
        const std::uint8_t type = entry.U8(4);
        // A status other than 0 or 0x80 rejects the whole sector, dropping entries read earlier.
        if (status != 0 && status != 0x80) {
            return table;
        }
        if (type == 0) {
            continue;
        }
        const std::uint64_t first = entry.Le32(8);
        const std::uint64_t count = entry.Le32(12);
        // A start of 0 would overlap the MBR itself.
        if (first == 0 || !Fits(first, count, deviceSectors)) {
            continue;
        }
        if (IsExtended(type)) {
            ReadLogical(read, first, count, deviceSectors, nextLogical, partitions);
        } else {
            partitions.push_back({i + 1, first, count, type});
        }
    }
    if (partitions.empty()) {
        return table;
    }
    // Logical partitions are appended where their extended entry stands. Extended entry 1 with
    // primary entry 2 gives [5, 6, 2], sorted to [2, 5, 6].
    std::sort(partitions.begin(), partitions.end(),
              [](const Partition& a, const Partition& b) { return a.number < b.number; });
    table.kind = PartitionTable::Kind::Mbr;
    table.partitions = std::move(partitions);
    return table;
}

} // namespace orvane::ondisk
