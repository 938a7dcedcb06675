/*
 * Builds MBR and GPT layouts byte by byte on a device held in memory and checks what
 * ReadPartitionTable makes of them. Disk holds the sectors and hands out a SectorSource that
 * refuses any read reaching past its end. Its helpers write little-endian fields, the 0x55 0xAA
 * signature and 16-byte MBR entries, and WriteGpt adds a GPT header and entry array with their
 * CRC32s. The tests cover numbering (primaries by slot, logicals from 5 in one run, GPT by entry
 * index), the dropping of looping chains and out-of-range entries, a boot sector not being taken
 * for a table, and the backup GPT header standing in for a damaged primary.
 */
#include "orvane/ondisk/Crc.h"
#include "orvane/ondisk/PartitionTable.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace orvane::ondisk;

namespace {

// A device of `sectors` sectors held in memory, read through the SectorSource.
struct Disk {
    // Zero-filled, so every byte a test does not set reads as 0: an MBR entry's status byte stays
    // 0, and an unused GPT entry has an all-zero type.
    explicit Disk(std::uint64_t sectors) : bytes(sectors * 512) {}
    std::vector<std::byte> bytes;

    SectorSource Source() const {
        // The lambda holds `this`, so the Disk must outlive every source it hands out; a read
        // whose end passes the last sector fails instead of copying.
        return [this](std::uint64_t first, std::uint32_t count, std::byte* out) {
            if ((first + count) * 512 > bytes.size()) {
                return false;
            }
            std::memcpy(out, bytes.data() + first * 512, std::size_t{count} * 512);
            return true;
        };
    }
    std::uint64_t Sectors() const { return bytes.size() / 512; }
    // Least significant byte first, the byte order of MBR and GPT fields.
    void Put32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = std::byte(v >> (8 * i));
        }
    }
    void Put64(std::size_t at, std::uint64_t v) {
        Put32(at, std::uint32_t(v));
        Put32(at + 4, std::uint32_t(v >> 32));
    }
    void Signature(std::uint64_t sector) {
        bytes[sector * 512 + 510] = std::byte{0x55};
        bytes[sector * 512 + 511] = std::byte{0xAA};
    }
    // Entry `index` (0-3) of the table in `sector`.
    void MbrEntry(std::uint64_t sector, int index, std::uint8_t type, std::uint32_t first,
                  std::uint32_t count) {
        // The table starts at byte 446 and each entry is 16 bytes; only the type (+4), first
        // sector (+8) and sector count (+12) are set, so the status byte stays 0.
        const std::size_t at = sector * 512 + 446 + 16 * index;
        bytes[at + 4] = std::byte{type};
        Put32(at + 8, first);
        Put32(at + 12, count);
    }
};

// Each pair is a first and a last sector, both inclusive, so 2048..4095 is 2048 sectors; a pair
// whose first sector is 0 leaves its entry empty.
void WriteGpt(Disk& disk, std::uint64_t headerSector, std::uint64_t entriesSector,
              const std::vector<std::pair<std::uint64_t, std::uint64_t>>& partitions) {
    // 128 entries of 128 bytes fill 16384 bytes, which is 32 sectors.
    const std::uint32_t count = 128, size = 128;
    std::vector<std::byte> entries(count * size);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        if (partitions[i].first == 0) {
            continue; // an unused entry keeps its index
        }
        entries[i * size] = std::byte{0xAF}; // any non-zero type GUID
        for (int b = 0; b < 8; ++b) {
            entries[i * size + 32 + b] = std::byte(partitions[i].first >> (8 * b));
            entries[i * size + 40 + b] = std::byte(partitions[i].second >> (8 * b));
        }
    }
    std::memcpy(disk.bytes.data() + entriesSector * 512, entries.data(), entries.size());
    const std::size_t h = headerSector * 512;
    std::memcpy(disk.bytes.data() + h, "EFI PART", 8);
    disk.Put32(h + 8, 0x00010000);
    disk.Put32(h + 12, 92);
    disk.Put64(h + 24, headerSector);
    disk.Put64(h + 72, entriesSector);
    disk.Put32(h + 80, count);
    disk.Put32(h + 84, size);
    disk.Put32(h + 88, Crc32(ByteView(entries.data(), entries.size())));
    // The header CRC covers its own field, so that field is zeroed before the CRC over the 92
    // header bytes is taken and stored.
    disk.Put32(h + 16, 0);
    disk.Put32(h + 16, Crc32(ByteView(disk.bytes.data() + h, 92)));
}

TEST(PartitionTable, MbrPrimariesThenLogicalsNumberedFromFive) {
    Disk disk(4096);
    disk.Signature(0);
    // Primaries are numbered by slot: slot 0 gives number 1, and the extended entry in slot 2
    // yields no partition of its own.
    disk.MbrEntry(0, 0, 0x83, 64, 100);
    disk.MbrEntry(0, 2, 0x05, 1000, 2000); // extended: logicals inside it
    disk.Signature(1000);
    disk.MbrEntry(1000, 0, 0x83, 10, 200);  // first logical at 1010
    disk.MbrEntry(1000, 1, 0x05, 500, 300); // next EBR at 1500
    disk.Signature(1500);
    disk.MbrEntry(1500, 0, 0x07, 20, 100); // second logical at 1520
    const PartitionTable table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.kind, PartitionTable::Kind::Mbr);
    ASSERT_EQ(table.partitions.size(), 3u);
    EXPECT_EQ(table.partitions[0].number, 1);
    EXPECT_EQ(table.partitions[0].firstSector, 64u);
    EXPECT_EQ(table.partitions[1].number, 5);
    EXPECT_EQ(table.partitions[1].firstSector, 1010u);
    EXPECT_EQ(table.partitions[2].number, 6);
    EXPECT_EQ(table.partitions[2].firstSector, 1520u);
    EXPECT_EQ(table.partitions[2].mbrType, 0x07);
}

// A second extended partition's chain goes on with the numbers after the first chain's, so
// every logical partition has a number of its own (5, 6, 7), as the kernel gives them.
TEST(PartitionTable, TwoExtendedPartitionsNumberTheirLogicalsInOneRun) {
    Disk disk(8192);
    disk.Signature(0);
    disk.MbrEntry(0, 0, 0x05, 1000, 2000);
    disk.Signature(1000);
    disk.MbrEntry(1000, 0, 0x83, 10, 200);
    disk.MbrEntry(1000, 1, 0x05, 500, 300);
    disk.Signature(1500);
    disk.MbrEntry(1500, 0, 0x07, 20, 100);
    // The second extended entry sits in slot 1; its only logical starts at 4000 + 30 = 4030 and is
    // numbered after the first chain's 5 and 6.
    disk.MbrEntry(0, 1, 0x0F, 4000, 2000);
    disk.Signature(4000);
    disk.MbrEntry(4000, 0, 0x83, 30, 400);
    const PartitionTable table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.partitions.size(), 3u);
    EXPECT_EQ(table.partitions[0].number, 5);
    EXPECT_EQ(table.partitions[1].number, 6);
    EXPECT_EQ(table.partitions[2].number, 7);
    EXPECT_EQ(table.partitions[2].firstSector, 4030u);
}

TEST(PartitionTable, LogicalChainThatLoopsEndsAndKeepsWhatWasSound) {
    Disk disk(4096);
    disk.Signature(0);
    disk.MbrEntry(0, 0, 0x0F, 1000, 2000);
    disk.Signature(1000);
    disk.MbrEntry(1000, 0, 0x83, 10, 200);
    disk.MbrEntry(1000, 1, 0x05, 500, 300);
    disk.Signature(1500);
    disk.MbrEntry(1500, 0, 0x83, 20, 100);
    disk.MbrEntry(1500, 1, 0x05, 0, 0);     // next offset 0: the chain ends
    // This overwrites the entry just written: the link now leads to 1000 + 500 = 1500, the EBR
    // being read, so the chain stops after the logical at 1520 and both logicals (5 and 6) are
    // kept.
    disk.MbrEntry(1500, 1, 0x05, 500, 300); // points back at itself: a loop
    const PartitionTable table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.partitions.size(), 2u);
    EXPECT_EQ(table.partitions[1].number, 6);
}

TEST(PartitionTable, EntriesBeyondTheDeviceAreLeftOut) {
    Disk disk(2048);
    disk.Signature(0);
    disk.MbrEntry(0, 0, 0x83, 64, 100);
    disk.MbrEntry(0, 1, 0x83, 2000, 100); // reaches past the end
    // Ends at 0xFFFFFFF0 + 0x100, past the 2048 sectors and past what a 32-bit sector number
    // holds; only slot 0 survives.
    disk.MbrEntry(0, 3, 0x83, 0xFFFFFFF0u, 0x100);
    const PartitionTable table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.partitions.size(), 1u);
    EXPECT_EQ(table.partitions[0].number, 1);
}

TEST(PartitionTable, BootSectorOfAFilesystemIsNoTable) {
    Disk disk(2048);
    disk.Signature(0);
    // 0xEB opens the jump instruction that starts a FAT or NTFS boot sector.
    disk.bytes[0] = std::byte{0xEB};
    disk.bytes[446] = std::byte{0x12}; // status byte of a boot sector's code, not 0 or 0x80
    disk.MbrEntry(0, 0, 0x83, 64, 100);
    EXPECT_EQ(ReadPartitionTable(disk.Source(), disk.Sectors()).kind, PartitionTable::Kind::None);
}

TEST(PartitionTable, GptEntryIndexGivesTheNumberAndTheBackupServesADamagedPrimary) {
    Disk disk(8192);
    disk.Signature(0);
    // Protective MBR: a single 0xEE entry covering sector 1 to the end.
    disk.MbrEntry(0, 0, 0xEE, 1, 8191);
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> parts = {
        {2048, 4095}, {0, 0}, {4096, 8000}};
    WriteGpt(disk, 1, 2, parts);
    // The backup copy: its header in the last sector, and its 32-sector entry array just before it
    // (8191 - 32 = 8159).
    WriteGpt(disk, 8191, 8159, parts);
    PartitionTable table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.kind, PartitionTable::Kind::Gpt);
    ASSERT_EQ(table.partitions.size(), 2u);
    EXPECT_EQ(table.partitions[0].number, 1);
    EXPECT_EQ(table.partitions[0].sectorCount, 2048u);
    // Entry 2 is empty, so the partition at 4096 keeps number 3 from its index.
    EXPECT_EQ(table.partitions[1].number, 3);
    EXPECT_EQ(table.partitions[1].firstSector, 4096u);

    disk.bytes[512 + 20] ^= std::byte{0xFF}; // the primary header's CRC no longer holds
    // With the primary header's CRC failing, both partitions must come from the backup header at
    // 8191.
    table = ReadPartitionTable(disk.Source(), disk.Sectors());
    ASSERT_EQ(table.kind, PartitionTable::Kind::Gpt);
    EXPECT_EQ(table.partitions.size(), 2u);
}

} // namespace
