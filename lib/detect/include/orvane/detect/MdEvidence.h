#pragma once

#include "orvane/detect/Candidate.h"
#include "orvane/detect/DetectReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::detect {

// What the members' Linux md superblocks say, when they carry them: on the member itself or
// at the start of a partition its table names (a NAS disk holds its arrays in partitions).
struct MdEvidence {
    // The array the superblocks describe (the one most members belong to, the largest when
    // they belong to several), its members as given; empty without a usable superblock.
    std::optional<Candidate> candidate;
    // Every superblock of that array agrees (one event count, no member left out), so the
    // metadata alone speaks for the geometry.
    bool consistent = false;
    // Where each slot's array area starts on its member (partition start): the samples must
    // reach the data behind it.
    std::vector<std::uint64_t> dataStarts;
    std::vector<std::string> notes;
    std::vector<Exclusion> excluded; // members that hold no part of that array
};

// memberSectors: each member's size as measured.
MdEvidence ReadMdEvidence(const std::vector<std::string>& paths,
                          const std::vector<std::uint64_t>& memberSectors);

} // namespace orvane::detect
