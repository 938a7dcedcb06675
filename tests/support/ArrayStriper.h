#pragma once

#include "orvane/geometry/ArrangementJob.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::test {

// How a test array lays out its members. Written independently of the engine: every logical
// block is placed, and every parity and Q block computed, by this file's own direct
// arithmetic on the block number (nothing here calls the engine's mapping or maths).
struct StripeGeometry {
    int raidLevel = 1; // 0 = RAID 0, 1 = RAID 5 (the job's numbering), unless `level` is set
    ParityLayout layout = ParityLayout::LeftSymmetric;
    int memberCount = 4;
    std::uint32_t blockSectors = 128;
    std::uint64_t dataStartSector = 0;

    // Every other kind: the level (overrides raidLevel), the parity delay (RAID 5/6), the
    // copies (RAID 10: near, far, offset as md spells them n2, f2, o2), a data start per
    // member (empty: dataStartSector everywhere), each member's data sectors (spans; far
    // copies: the data area every member has, which sets the distance between the copy
    // sections; 0: just what the image needs).
    std::optional<ArrayLevel> level{};
    std::uint32_t parityDelay = 1;
    int nearCopies = 1;
    int farCopies = 1;
    bool offsetCopies = false;
    std::vector<std::uint64_t> dataStarts{};
    std::vector<std::uint64_t> spanSectors{};
    std::uint64_t farDataSectors = 0;
};

// The level a geometry describes, whichever way it was given.
ArrayLevel LevelOf(const StripeGeometry& geometry);
std::uint64_t DataStartOf(const StripeGeometry& geometry, int member);

// Where logical block `block` of the image (or one copy of it) lives.
struct BlockPlace {
    int member = 0;
    std::uint64_t memberSector = 0; // first sector of the block on that member
};

int DataMembersPerRow(const StripeGeometry& geometry);

// Member holding P in stripe row `row` (RAID 4/5/6).
int ParityMember(const StripeGeometry& geometry, std::uint64_t row);
// Member holding Q in stripe row `row` (RAID 6).
int QMember(const StripeGeometry& geometry, std::uint64_t row);

// Where block `block` lives (its first copy).
// RAID 0: row = block / n, member = block mod n.
// RAID 5: row = block / (n - 1), d = block mod (n - 1); the asymmetric layouts skip the
// parity member (member = d, or d + 1 from the parity member on), the symmetric ones start
// after it (member = (parity + 1 + d) mod n).
BlockPlace PlaceBlock(const StripeGeometry& geometry, std::uint64_t block);
// Every copy of block `block`, the first one first (RAID 1/10; one entry for the others).
std::vector<BlockPlace> PlaceCopies(const StripeGeometry& geometry, std::uint64_t block);

// Image sectors that make a whole row: the image is padded with zeros to a multiple.
std::uint64_t RowDataSectors(const StripeGeometry& geometry);

// One member as striped: the bytes from byte `offset` on (filler, then the data area, then
// trailing filler). Everything before `offset` is zeros (the member files are sparse there).
struct StripedMember {
    std::uint64_t offset = 0;
    std::vector<std::byte> bytes;
    std::uint64_t Size() const { return offset + bytes.size(); }
    // The member's data area: sectors from its data start.
    std::uint64_t dataSectors = 0;
};

// Stripes image (padded with zeros to whole rows) into members. Up to 64 sectors before each
// member's data start hold a filler pattern (never zeros, never image data) so that a walk
// starting at the wrong sector shows up; trailingSectors of filler follow the data area.
std::vector<StripedMember> StripeMembers(const std::vector<std::byte>& image,
                                         const StripeGeometry& geometry,
                                         std::uint64_t trailingSectors = 0);

// The members whole, from sector 0 (filler from sector 0 up to the data start).
std::vector<std::vector<std::byte>> StripeImage(const std::vector<std::byte>& image,
                                                const StripeGeometry& geometry,
                                                std::uint64_t trailingSectors = 0);

// Deterministic pseudo-random bytes.
std::vector<std::byte> PatternBytes(std::size_t length, std::uint64_t seed);

// Fills a member area outside the array's data.
void FillFiller(std::byte* data, std::size_t length, int member);

// Parses a layout name: left-asymmetric, left-symmetric, right-asymmetric, right-symmetric,
// parity-first, parity-last and the "-6" names.
bool ParseLayoutName(const std::string& name, ParityLayout& layout);
const char* LayoutName(ParityLayout layout);
// "RAID 6 left-symmetric, 5 members, block 16, data start 63": for test messages.
std::string Describe(const StripeGeometry& geometry);

} // namespace orvane::test
