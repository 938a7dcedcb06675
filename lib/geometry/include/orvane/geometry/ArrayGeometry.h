#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Sector: every sector count and sector number in the engine counts 512-byte sectors.
inline constexpr std::uint32_t kSectorBytes = 512;

// Largest number of members an array may have, and the number of disk numbers (0..31).
inline constexpr int kMaxMembers = 32;

// Bit i set: member slot i is absent (rebuilt from the others where the array allows).
using MemberMask = std::uint32_t;

enum class ArrayLevel : std::uint8_t {
    Linear, // members concatenated in order ("span")
    Raid0,
    Raid1,
    Raid4,
    Raid5,
    Raid6,
    Raid10,
};

// Where P (and Q) sit in each row of a RAID 4/5/6 array and in which order the data blocks
// follow one another. Stripe s of an n-member array (s = row / parityDelay):
//   LeftAsymmetric  P on member n-1-(s mod n), the last member first; data in member order
//   RightAsymmetric P on member s mod n; data in member order
//   LeftSymmetric   P as left-asymmetric; data starts on the member after the parity
//                   block(s) and wraps
//   RightSymmetric  P as right-asymmetric; data starts after the parity block(s) and wraps
//   ParityFirst     P on member 0 (and Q on member 1); data after them
//   ParityLast      P on member n-1 (RAID 6: P on n-2, Q on n-1); data before them
// RAID 6 puts Q on the member after P (the asymmetric layouts: member 0 when P is on the last
// member). The "-6" layouts rotate P and the data as the RAID 5 layout of the same name over
// the first n-1 members and keep Q on the last member.
// The first four keep their values: the window's job record stores them.
enum class ParityLayout : std::uint8_t {
    LeftAsymmetric,
    LeftSymmetric,
    RightAsymmetric,
    RightSymmetric,
    ParityFirst,
    ParityLast,
    LeftAsymmetric6,
    RightAsymmetric6,
    LeftSymmetric6,
    RightSymmetric6,
    ParityFirst6,
};

inline constexpr std::uint64_t kEveryDataSector = std::numeric_limits<std::uint64_t>::max();

// A run of member sectors.
struct MemberRun {
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
};

// One member's part in the array. Sector numbers count from the start of the member.
struct MemberExtent {
    std::uint64_t dataStart = 0;   // first sector of array data on the member
    std::uint64_t dataSectors = 0; // sectors from dataStart on that the array uses
    // The member's size as measured when the job started. A member that answers end-of-file
    // before it has shrunk or was cut: those sectors are read failures. Sectors at and past
    // this size read as zeros and are not lost (the last row may reach past a member's end).
    std::uint64_t deviceSectors = 0;
    // Sectors of the data area that hold current data: a member being rebuilt holds valid
    // data only below its recovery point, and the rest counts as unreadable.
    std::uint64_t validSectors = kEveryDataSector;
    // Sectors the array's own metadata lists as bad on this member (md's bad-block log),
    // sorted, not overlapping: whatever they hold is not the array's data, so they count as
    // unreadable and are rebuilt from the others where the array allows.
    std::vector<MemberRun> knownBad;
};

// The one description of an array's layout that the stripe walk, the random-access reader,
// the virtual view and detection all work from.
struct ArrayGeometry {
    ArrayLevel level = ArrayLevel::Raid5;
    ParityLayout layout = ParityLayout::LeftSymmetric; // RAID 5 and 6; RAID 4 is ParityLast
    // RAID 10: copies of each block next to each other (near), in later sections of every
    // member (far), or in the following rows (offset, with farCopies copies).
    int nearCopies = 1;
    int farCopies = 1;
    bool offsetCopies = false;
    std::uint32_t blockSectors = 128; // chunk; for RAID 1 and spans only the walk's unit
    std::uint32_t parityDelay = 1;    // RAID 5/6: rows per parity position
    int memberCount = 0;
    std::array<MemberExtent, kMaxMembers> members{};
    // Sectors of the array's volume: exactly the image the walk writes.
    std::uint64_t imageSectors = 0;
};

// Empty when the geometry can be walked with the absent members of absentMask, else one
// sentence saying what is wrong ("RAID 6 can do without two members, not three").
std::string ValidateGeometry(const ArrayGeometry& geometry, MemberMask absentMask);

// Sectors of the volume as the members' extents allow, for geometries not taken from md
// metadata. RAID 0/4/5/6: whole rows while each member passes the walk's bound test (see
// WalkedRowCount); RAID 1: the smallest data area; RAID 10: whole blocks of the smallest data
// area, as md sizes it; spans: the sum of the data areas.
std::uint64_t DerivedImageSectors(const ArrayGeometry& geometry);

// Far copies: rows from one copy section to the next, in blocks: the smallest data area
// divided by the far copy count, in whole blocks.
std::uint64_t FarStrideRows(const ArrayGeometry& geometry);

// Members that hold P or Q in every row: 0 (linear, RAID 0/1/10), 1 (RAID 4/5), 2 (RAID 6).
int ParityBlocksPerRow(ArrayLevel level);

// Names as the command line spells them and detection prints them.
//   levels: linear, 0, 1, 4, 5, 6, 10
//   layouts: left-asymmetric ... parity-last, left-asymmetric-6 ... parity-first-6;
//   RAID 10: n2, f2, o2 (any count: n3, f3 ...)
const char* LevelName(ArrayLevel level);
std::optional<ArrayLevel> ParseLevel(const std::string& name);
const char* ParityLayoutName(ParityLayout layout);
std::optional<ParityLayout> ParseParityLayout(const std::string& name);
// The layout part of a geometry: the parity layout for RAID 5/6, the copies for RAID 10
// ("n2", "f2", "o2"), empty for the levels without a layout.
std::string LayoutName(const ArrayGeometry& geometry);
// Reads a layout name into geometry for its level; false when the name does not fit it.
bool ParseLayout(const std::string& name, ArrayGeometry& geometry);
// "RAID 6, left-symmetric, 1024-sector blocks, 6 members": one line for messages.
std::string DescribeGeometry(const ArrayGeometry& geometry);

} // namespace orvane
