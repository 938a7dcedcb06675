#pragma once

#include "orvane/ondisk/ByteView.h"
#include "orvane/ondisk/PartitionTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ondisk {

// A member's role in its md array: its slot (0 and up), or what it is instead.
inline constexpr int kMdSpare = -1;
inline constexpr int kMdFaulty = -2;
inline constexpr int kMdJournal = -3;

// One run of sectors md's bad-block log lists, in sectors of the area the superblock was
// written for (the member, or its partition).
struct MdBadRange {
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
};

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
    // 0.90 keeps the chunk in bytes: the value as written, so that one that is no whole number
    // of sectors can be refused rather than rounded (0 on 1.x, which counts sectors).
    std::uint32_t chunkBytes = 0;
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
    // 1.x with the bad-block feature: md keeps a list of the sectors of this member it found
    // it could not read or write. The list lies bblogOffset sectors (signed) from the
    // superblock, bblogSectors long; its entries count in units of 2^bblogShift sectors.
    bool hasBadBlockLog = false;
    std::uint8_t bblogShift = 0;
    std::uint16_t bblogSectors = 0;
    std::int32_t bblogOffset = 0;
    // What that list holds (ScanMdMember reads it): area sectors, sorted, runs merged. When
    // the list cannot be trusted it is not used at all, and badBlockLogProblem says why.
    std::vector<MdBadRange> badBlocks;
    std::string badBlockLogProblem;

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

// md keeps its bad-block list in at most one page: more sectors than this are no list of its.
inline constexpr std::uint16_t kMdBadBlockLogMaxSectors = 8;

// The entries of a bad-block log already read (`log`: bblogSectors x 512 bytes) of a member
// area of areaSectors sectors. Each le64 entry holds the first sector in its high 54 bits and
// the count in its low 10, both in units of 2^shift sectors and counted from the start of the
// area (the device md wrote it for, not its data offset); an entry of all ones ends the list.
// True with the merged, sorted ranges in *ranges; false with why in *problem when any entry
// is no sound run inside the area (a count of 0, a run past the area's end, a shift that
// overflows): a log that is wrong in part says nothing to trust.
bool ParseMdBadBlockLog(ByteView log, std::uint32_t shift, std::uint64_t areaSectors,
                        std::vector<MdBadRange>* ranges, std::string* problem);

// Reads the bad-block log of a 1.x superblock found in an area of areaSectors sectors that
// `read` reads from its start: fills sb.badBlocks, or sb.badBlockLogProblem ("bad-block log
// (...) lies outside the member") when its place, its size or its entries do not hold, or it
// cannot be read. Nothing when sb has no log.
void ReadMdBadBlockLog(const SectorSource& read, std::uint64_t areaSectors, MdSuperblock& sb);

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

// Whether the data a superblock describes lies inside an area of areaSectors sectors, as its
// sector numbers (counted from the area's start) place it: 0.90, the used size before the
// superblock; 1.x, data_offset and data_size (and the used size) inside the area.
bool MdDataFitsArea(const MdSuperblock& sb, std::uint64_t areaSectors);

// One superblock on a member, with the area it was written for: the member itself, or a
// partition its table names. The superblock's sector numbers count from the area's start.
struct MdPlacement {
    MdSuperblock superblock;
    int partition = 0; // 0: the member itself; else the partition's number
    std::uint64_t areaStart = 0;
    std::uint64_t areaSectors = 0;
};

// What the search of one member found.
struct MdMemberScan {
    std::vector<MdPlacement> found; // the member itself first, then by partition number
    // Where nothing sound was found: the first unsound superblock met (a bad checksum, a copy
    // that names another place, ...), with its partition; empty when there was no md signature.
    std::string problem;
    // Readings kept although the partition table contradicts them, each said in one line.
    std::vector<std::string> notes;
    // A read failed (the first at failedSector): nothing found is to be trusted, as the
    // partition table or a superblock may be the part that could not be read.
    bool readFailed = false;
    std::uint64_t failedSector = 0;
};

// Searches a member (a whole disk, an image, or a partition given by itself) of deviceSectors
// sectors: the member itself, and each partition of the partition table at its sector 0. A
// 0.90 or 1.0 superblock sits at the end of what it was written for, so on a partition that
// ends where the disk does (or whose own place for it falls on the disk's) the partition's
// superblock lies exactly where one of the whole disk would. Such a superblock is the
// partition's when its fields fit the partition, and the disk's sector 0 then holds the
// table, not data: the whole-member reading is dropped. 1.0 records its own place
// (super_offset), so only the device it was written for reads it. A whole-member reading that
// a partition of the table covers and whose fields fit only the whole member is kept, with a
// note saying so.
MdMemberScan ScanMdMember(const SectorSource& read, std::uint64_t deviceSectors);

// The set UUID as given on a command line: 32 hex digits, ':' '-' '.' and spaces between
// them ignored (as md, blkid and UuidText print it); empty when it is no such UUID.
std::optional<std::array<std::uint8_t, 16>> ParseMdUuid(const std::string& text);

} // namespace orvane::ondisk
