#pragma once

#include "engine/ArrangementJob.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// How a test array lays out its members. Written independently of the walker: every
// logical block is placed by direct arithmetic on its block number.
struct StripeGeometry {
    int raidLevel = 1; // 0 = RAID 0, 1 = RAID 5 (the job's numbering)
    ParityLayout layout = ParityLayout::LeftSymmetric;
    int memberCount = 4;
    std::uint32_t blockSectors = 128;
    std::uint64_t dataStartSector = 0;
};

// Where logical block `block` of the image lives.
struct BlockPlace {
    int member = 0;
    std::uint64_t memberSector = 0; // first sector of the block on that member
};

int DataMembersPerRow(const StripeGeometry& geometry);

// Member holding parity in stripe row `row` (RAID 5 only).
int ParityMember(const StripeGeometry& geometry, std::uint64_t row);

// RAID 0: row = block / n, member = block mod n.
// RAID 5: row = block / (n - 1), d = block mod (n - 1); the asymmetric layouts skip the
// parity member (member = d, or d + 1 from the parity member on), the symmetric ones start
// after it (member = (parity + 1 + d) mod n).
BlockPlace PlaceBlock(const StripeGeometry& geometry, std::uint64_t block);

// Stripes image into member images. The image is padded with zeros to whole rows; the
// sectors before dataStartSector of each member hold a filler pattern (never zeros, never
// image data) so that a walk starting at the wrong sector shows up. trailingSectors of filler
// follow the last row on every member.
std::vector<std::vector<std::byte>> StripeImage(const std::vector<std::byte>& image,
                                                const StripeGeometry& geometry,
                                                std::uint64_t trailingSectors = 0);

// Deterministic pseudo-random bytes.
std::vector<std::byte> PatternBytes(std::size_t length, std::uint64_t seed);

// Fills a member area outside the array's data.
void FillFiller(std::byte* data, std::size_t length, int member);

// Parses a layout name: left-asymmetric, left-symmetric, right-asymmetric, right-symmetric.
bool ParseLayoutName(const std::string& name, ParityLayout& layout);
const char* LayoutName(ParityLayout layout);

} // namespace orvane::test
