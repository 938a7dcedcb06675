#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// A run of image sectors: sector numbers count 512-byte sectors from the start of the
// arrangement file (the concatenation of all fragments).
struct SectorRange {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    friend bool operator==(const SectorRange&, const SectorRange&) = default;
};

// Sectors of one member that could not be read, with the system's reason. Member sectors
// count from the start of the member device or image.
struct MemberFault {
    int slot = 0; // member slot, 0-based
    std::string devicePath;
    std::uint64_t firstSector = 0;
    std::uint64_t sectorCount = 0;
    std::string reason; // the system's text, e.g. "Input/output error"
};

// Why a walk ended.
enum class WalkEnd {
    Completed,    // every row of the array was walked
    Stopped,      // stopRequested was seen at the top of a row
    SinkDeclined, // the sink's BeginRow() answered false
    WriteFailed,  // the sink's WriteChunk() answered false
    OpenFailed,   // a member could not be opened; nothing was read
    MemberGone,   // a member is gone and the array cannot be rebuilt without it
};

// A member declared gone while the walk ran (MemberDevice::Gone): it answered "no such
// device", its device left the system, or its failed reads ran on too long.
struct GoneMember {
    int slot = 0; // member slot, 0-based
    std::string devicePath;
    std::string reason;
    // The image sector the walk had written up to when the member was declared gone: every
    // block of it from there on is rebuilt, or (MemberGone) the walk ended there.
    std::uint64_t imageSector = 0;
};

// What one walk did. Read failures are data, not surprises: every sector a member could not
// deliver is either rebuilt from the other members (RAID 5, all of them readable) and counted
// as recovered, or written as zeros and listed as lost.
struct WalkReport {
    WalkEnd end = WalkEnd::Completed;
    std::int64_t bytesCopied = 0;
    std::uint64_t sectorsRecovered = 0;
    std::uint64_t sectorsLost = 0;
    std::vector<SectorRange> lostRanges; // ascending, adjacent ranges merged
    std::string error;                   // OpenFailed: which member and the system's reason
    // Unreadable member sectors, as found: adjacent sectors with the same reason merged, at
    // most kMaxMemberFaults entries (the lost ranges above stay complete).
    std::vector<MemberFault> memberFaults;
    static constexpr std::size_t kMaxMemberFaults = 1000;
    // Members declared gone, in the order it happened. With MemberGone the last one is the
    // member the array could not do without.
    std::vector<GoneMember> goneMembers;
};

} // namespace orvane
