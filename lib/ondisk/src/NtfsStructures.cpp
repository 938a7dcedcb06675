/*
 * Reads NTFS structures from raw bytes. ParseNtfsBoot checks a boot sector and derives the cluster
 * and file-record sizes. NtfsRecordNumber and NtfsDataRuns each take one file record of
 * recordBytes bytes and pass it through FixedRecord, which checks the update sequence and restores
 * the bytes it replaced; both fail when FixedRecord does. NtfsDataRuns then decodes the cluster
 * runs of the record's unnamed nonresident 0x80 attribute.
 */
#include "orvane/ondisk/NtfsStructures.h"

#include <cstring>

namespace orvane::ondisk {

namespace {

bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The record with its fixups applied, or empty when they do not hold.
std::vector<std::byte> FixedRecord(ByteView record, std::uint32_t recordBytes) {
    if (recordBytes < 512 || recordBytes % 512 != 0 || !record.Has(0, recordBytes) ||
        !record.Equals(0, "FILE")) {
        return {};
    }
    const std::uint16_t usaOffset = record.Le16(4);
    const std::uint16_t usaCount = record.Le16(6);
    // There is one array slot per 512 bytes plus the sequence value, so 1024-byte records need a
    // count of 3. The array must lie within the first 512 bytes.
    if (usaCount != recordBytes / 512 + 1 || usaOffset < 0x28 || usaOffset % 2 != 0 ||
        !record.Has(usaOffset, 2u * usaCount) || usaOffset + 2u * usaCount > 512) {
        return {};
    }
    std::vector<std::byte> fixed(record.Data(), record.Data() + recordBytes);
    const std::uint16_t sequence = record.Le16(usaOffset);
    // The last two bytes of each 512-byte stride must hold the sequence value; the copy gets the
    // saved bytes from the array in their place.
    for (std::uint32_t s = 0; s + 1 < usaCount; ++s) {
        const std::size_t end = (s + 1) * 512 - 2;
        if (record.Le16(end) != sequence) {
            return {};
        }
        std::memcpy(fixed.data() + end, record.Data() + usaOffset + 2 * (s + 1), 2);
    }
    return fixed;
}

} // namespace

std::optional<NtfsBoot> ParseNtfsBoot(ByteView sector) {
    if (!sector.Equals(3, "NTFS    ") || sector.U8(510) != 0x55 || sector.U8(511) != 0xAA) {
        return std::nullopt;
    }
    NtfsBoot boot;
    boot.bytesPerSector = sector.Le16(0x0B);
    const std::uint8_t perCluster = sector.U8(0x0D);
    // Values above 0x80 give the cluster size as a negative power of two (large clusters).
    const std::uint32_t sectorsPerCluster =
        perCluster <= 0x80 ? perCluster : (perCluster >= 0xF4 ? 1u << (256 - perCluster) : 0);
    boot.clusterBytes = sectorsPerCluster * boot.bytesPerSector;
    boot.totalSectors = sector.Le64(0x28);
    boot.mftCluster = sector.Le64(0x30);
    boot.mftMirrorCluster = sector.Le64(0x38);
    const auto perRecord = static_cast<std::int8_t>(sector.U8(0x40));
    // A positive value counts clusters per record; a negative value n from -16 to -1 gives 2^-n
    // bytes, so -10 gives 1024.
    boot.recordBytes = perRecord > 0 ? static_cast<std::uint32_t>(perRecord) * boot.clusterBytes
                                     : (perRecord < 0 && perRecord >= -16 ? 1u << -perRecord : 0);
    if (boot.bytesPerSector != 512 || !IsPowerOfTwo(sectorsPerCluster) ||
        !IsPowerOfTwo(boot.recordBytes) || boot.recordBytes < 512 || boot.recordBytes > 65536 ||
        boot.totalSectors == 0 || boot.clusterBytes == 0 ||
        boot.mftCluster >= boot.totalSectors / sectorsPerCluster ||
        boot.mftMirrorCluster >= boot.totalSectors / sectorsPerCluster) {
        return std::nullopt;
    }
    return boot;
}

// The fixups are checked, but the header fields are read from the unfixed record. The first
// attribute must start at 0x30 or later inside the record, and the 32-bit size at 0x1C must equal
// recordBytes.
std::optional<std::uint32_t> NtfsRecordNumber(ByteView record, std::uint32_t recordBytes) {
    if (FixedRecord(record, recordBytes).empty()) {
        return std::nullopt;
    }
    const std::uint16_t firstAttribute = record.Le16(0x14);
    if (firstAttribute < 0x30 || firstAttribute >= recordBytes || record.Le16(0x16) > 3 ||
        record.Le32(0x1C) != recordBytes) {
        return std::nullopt;
    }
    return record.Le32(0x2C);
}

// Walks attributes from the offset at 0x14 until it meets an all-ones type, a length under 16, or
// a length running past the record. It decodes the first type 0x80 attribute that is nonresident
// and unnamed; a record with no such attribute gives an empty list.
std::vector<NtfsRun> NtfsDataRuns(ByteView record, std::uint32_t recordBytes) {
    const std::vector<std::byte> fixed = FixedRecord(record, recordBytes);
    if (fixed.empty()) {
        return {};
    }
    const ByteView r(fixed.data(), fixed.size());
    std::size_t at = r.Le16(0x14);
    while (r.Has(at, 16)) {
        const std::uint32_t type = r.Le32(at);
        const std::uint32_t length = r.Le32(at + 4);
        if (type == 0xFFFFFFFF || length < 16 || !r.Has(at, length)) {
            break;
        }
        const ByteView attribute = r.Sub(at, length);
        if (type == 0x80 && attribute.U8(8) == 1 && attribute.U8(9) == 0) {
            std::vector<NtfsRun> runs;
            std::size_t p = attribute.Le16(0x20);
            std::uint64_t vcn = attribute.Le64(0x10);
            std::int64_t cluster = 0;
            // Each run starts with a header byte whose low nibble counts length bytes and high
            // nibble counts offset bytes, both read little-endian. For example, 21 18 34 56 gives
            // 24 clusters at a delta of 0x5634 from the previous run's cluster.
            while (p < length) {
                const std::uint8_t head = attribute.U8(p);
                if (head == 0) {
                    return runs;
                }
                const int lengthBytes = head & 0x0F;
                const int offsetBytes = head >> 4;
                if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 ||
                    !attribute.Has(p + 1, std::size_t(lengthBytes + offsetBytes))) {
                    return {};
                }
                std::uint64_t runLength = 0;
                for (int i = lengthBytes; i-- > 0;) {
                    runLength = (runLength << 8) | attribute.U8(p + 1 + i);
                }
                std::uint64_t delta = 0;
                for (int i = offsetBytes; i-- > 0;) {
                    delta = (delta << 8) | attribute.U8(p + 1 + lengthBytes + i);
                }
                // An offset with its top bit set is negative, so the single byte 0xF0 becomes -16.
                if (offsetBytes > 0 && offsetBytes < 8 && (delta >> (8 * offsetBytes - 1)) != 0) {
                    delta |= ~std::uint64_t{0} << (8 * offsetBytes); // sign extension
                }
                p += 1 + lengthBytes + offsetBytes;
                if (offsetBytes == 0) { // a sparse run: no clusters on disk
                    vcn += runLength;
                    continue;
                }
                cluster += static_cast<std::int64_t>(delta);
                // Any malformed run discards the runs gathered so far; a list that reaches the
                // attribute's end without a zero header returns what it has.
                if (cluster < 0 || runLength == 0) {
                    return {};
                }
                runs.push_back({vcn, static_cast<std::uint64_t>(cluster), runLength});
                vcn += runLength;
            }
            return runs;
        }
        at += length;
    }
    return {};
}

} // namespace orvane::ondisk
