#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// One member's md superblock, as a test wants it written. Written from the public field
// layout by this file's own code (offsets, checksum), independently of the engine's reader.
struct MdFixture {
    int major = 1; // 0: 0.90, 1: 1.x
    int minor = 2; // 1.x: 0 (at the end), 1 (at the start), 2 (4 KiB in)
    std::array<std::uint8_t, 16> uuid{};
    std::string name = "fixture";
    std::int32_t level = 5;
    std::uint32_t layout = 2;
    std::uint32_t chunkSectors = 128;
    std::uint32_t raidDisks = 4;
    std::uint64_t usedSectors = 0;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0; // 1.x
    std::uint64_t events = 100;
    std::uint32_t featureMap = 0;
    std::uint64_t recoveryOffset = 0;
    // 1.x bad-block log: its unit shift, its sectors and its place (signed, sectors from the
    // superblock). Written as fields only; WriteMdBadBlockLog writes the list itself. Set
    // featureMap bit 8 for md to keep one.
    std::uint8_t bblogShift = 0;
    std::uint16_t bblogSectors = 0;
    std::int32_t bblogOffset = 0;
    // 1.x: this member's index into the role table, and the table (index -> slot, or 0xffff
    // spare, 0xfffe faulty). 0.90: the slot is roles[devNumber]; 0xffff makes a spare and
    // 0xfffe a faulty member.
    std::uint32_t devNumber = 0;
    std::vector<std::uint16_t> roles;
    int minor090 = 90;
    std::uint32_t chunkBytes090 = 0; // 0.90: the chunk field as written (0: chunkSectors x 512)
    bool foldChecksum = true;        // 0.90: store the folded sum (else the sum cut to 32 bits)
};

// Writes the superblock into the member image at the place its version has on a member of
// the file's present size. Aborts the test program when the file cannot be written.
void WriteMdSuperblock(const std::string& path, const MdFixture& fixture);

// One entry of md's bad-block log: first sector and count, in units of 2^bblogShift sectors
// counted from the start of the member (or partition) the superblock was written for.
struct MdBadBlockEntry {
    std::uint64_t unit = 0;
    std::uint32_t units = 0;
};

// md's on-disk form of an entry: the first unit in the high 54 bits, the count in the low 10.
std::uint64_t MdBadBlockWord(const MdBadBlockEntry& entry);

// Writes the bad-block list of `fixture` (bblogSectors sectors at bblogOffset from its
// superblock on the file at its present size): `words` as le64, the rest all ones (unused).
void WriteMdBadBlockLog(const std::string& path, const MdFixture& fixture,
                        const std::vector<std::uint64_t>& words);

// Where that is, in sectors.
std::uint64_t MdSuperblockSector(const MdFixture& fixture, std::uint64_t memberSectors);

} // namespace orvane::test
