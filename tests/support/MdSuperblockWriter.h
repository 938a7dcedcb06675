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

// Where that is, in sectors.
std::uint64_t MdSuperblockSector(const MdFixture& fixture, std::uint64_t memberSectors);

} // namespace orvane::test
