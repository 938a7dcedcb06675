#pragma once

#include "ByteView.h"
#include "PartitionTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::ondisk {

// A member's role in its md array: its slot (0 and up), or what it is instead.
inline constexpr int kMdSpare = -1;
inline constexpr int kMdFaulty = -2;
inline constexpr int kMdJournal = -3;

// What a Linux md superblock says about its array and about the member it lies on. Sector
// numbers count 512-byte sectors from the start of the member.
struct MdSuperblock {
    int major = 0; // 0 for 0.90, 1 for 1.x
    int minor = 0; // 1.x: 0 at the end, 1 at the start, 2 at 4 KiB; 0.90: 90 (91: reshaping)
    std::uint64_t superSector = 0;
    std::array<std::uint8_t, 16> setUuid{};
    std::string setName;    // 1.x only
    std::int32_t level = 0; // -1 linear, 0, 1, 4, 5, 6, 10 (others: not arrays of data)
    std::uint32_t layout = 0;
    std::uint32_t chunkSectors = 0;
    std::uint32_t raidDisks = 0;
    // Sectors of each member the array uses (RAID 1/4/5/6/10).
    std::uint64_t usedSectors = 0;
    std::uint64_t dataOffset = 0;
    // Sectors of the member available for data from dataOffset (1.x data_size; 0.90: up to
    // the superblock).
    std::uint64_t dataSize = 0;
    std::uint64_t events = 0;
    std::uint32_t featureMap = 0;
    bool reshaping = false;
    // The member was being rebuilt: its data is valid only below recoveryOffset (data-area
    // sectors).
    bool recovering = false;
    std::uint64_t recoveryOffset = 0;
    int role = kMdSpare;

    // "1.2", "0.90".
    std::string VersionName() const;
    // The set UUID as 32 hex digits in four groups of eight, as md prints it.
    std::string UuidText() const;
};

// 1.x: the little-endian superblock of 256 bytes plus two bytes a device role, read from
// `area` (at least 1 KiB read at `sector`). Valid when the magic is 0xa92b4efc, the major
// version is 1, super_offset is `sector`, and the checksum holds. Empty otherwise, with why
// in *problem when the magic was there (problem may be null).
std::optional<MdSuperblock> ParseMd1(ByteView area, std::uint64_t sector, int minor,
                                     std::string* problem);

// 0.90: 4 KiB of 32-bit little-endian words at `sector`. Valid when the magic is there, the
// major version is 0 and the 4 KiB sum to the stored checksum (the 64-bit sum of the words
// either cut to 32 bits or folded: the high half added to the low). problem may be null.
std::optional<MdSuperblock> ParseMd090(ByteView area, std::uint64_t sector, std::string* problem);

// Where each version sits on a member of deviceSectors sectors.
std::uint64_t Md10Sector(std::uint64_t deviceSectors);  // (size - 16) & ~7, at the end
inline constexpr std::uint64_t kMd11Sector = 0;         // at the start
inline constexpr std::uint64_t kMd12Sector = 8;         // 4 KiB in
std::uint64_t Md090Sector(std::uint64_t deviceSectors); // (size & ~127) - 128, at the end

// Looks for a superblock in an area of areaSectors sectors that `read` reads from its start
// (a whole member, or a partition of it) where each version keeps it (1.2, 1.1, 1.0, then
// 0.90), and returns the first valid one; empty when there is none, with what was found
// instead in *problem (a bad checksum, a misplaced copy) when anything was. problem may be
// null. The one search every program uses, so what makes a superblock valid lives here.
std::optional<MdSuperblock> FindMdSuperblock(const SectorSource& read, std::uint64_t areaSectors,
                                             std::string* problem);

// The same on an open member.
std::optional<MdSuperblock> ReadMdSuperblock(int fd, std::uint64_t deviceSectors,
                                             std::string* problem);

} // namespace orvane::ondisk
