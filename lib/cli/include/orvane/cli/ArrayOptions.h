#pragma once

#include "orvane/cli/CommandLine.h"
#include "orvane/geometry/ArrayGeometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

// The options that say which array the members form, shared by the command-line programs
// (raid-linearize, raid-detect, raid-mount): collected while the command line is read,
// checked against the member list, and turned into a geometry once the members are measured.
//
//   --level 0|1|4|5|6|10|linear   --type sw|hw   --layout NAME   --block-sectors N
//   --parity-delay D   --data-start N[,N...]   --member-sectors N[,N...]   --from-md
//   --md-array UUID
struct ArrayOptions {
    // As given on the command line; unset when not given.
    std::optional<std::string> level;
    std::optional<std::string> type;
    std::optional<std::string> layout;
    std::optional<std::string> blockSectors;
    std::optional<std::string> parityDelay;
    std::optional<std::string> dataStart;
    std::optional<std::string> memberSectors;
    bool fromMd = false;
    std::optional<std::string> mdArray; // --md-array UUID: which md array, with --from-md
    // --leave-out MEMBER (repeatable): members, as given on the command line, to read as
    // absent (a stale member, one that drags the copy down): rebuilt from the others.
    std::vector<std::string> leaveOut;

    // Set by ResolveArrayOptions: the array's kind, layout, block size and parity delay (no
    // members yet), the type (0 software, 1 hardware), the data start of every member (one
    // value for all, or one per member) and the member sizes to use (empty: as measured).
    ArrayGeometry shape;
    std::uint16_t layoutKind = 0;
    std::vector<std::uint64_t> dataStarts = {63};
    std::vector<std::uint64_t> memberSizes;
    // The set UUID --md-array names.
    std::optional<std::array<std::uint8_t, 16>> mdArrayUuid;
};

// The most members an array may have, absent ones counted. Every program refuses more in one
// line before anything is opened: the engine's tables have a place for each of them, and a
// detected reading with absent slots never grows past it either.
inline constexpr int kMostMembers = kMaxMembers;

// Empty when `count` members (absent ones counted) are within kMostMembers, else the line
// that refuses them: "at most 32 members, absent ones counted, not 33".
std::string MemberCountProblem(std::size_t count);

// The largest block (chunk) taken, from the command line or from md metadata: 8 MiB.
inline constexpr std::uint32_t kMaxBlockSectors = 16384;

// The largest member size and sector number taken: 2^48 sectors (128 PiB). Up to 31 data
// members of it, in bytes, stay far inside a signed 64-bit count.
inline constexpr std::uint64_t kLargestSectors = std::uint64_t{1} << 48;

// The array options as every program reads them (ReadCommandLine): defined here once.
const std::vector<OptionSpec>& ArrayOptionSpecs();

// Keeps an array option's value (or the flag) as given, for ResolveArrayOptions to check.
// False when `found` is no array option (one of the program's own).
bool SetArrayOption(ArrayOptions& options, const FoundOption& found);

// Takes each --leave-out member out of members, before ResolveArrayOptions: its slot becomes
// absent, or with --from-md it is not given to the md assembly, which then finds its slot
// absent. Empty, or the line that refuses a --leave-out naming no member given.
std::string LeaveOutMembers(const ArrayOptions& options, std::vector<std::string>& members);

// Checks every array option and the member list (an empty entry is the word "missing") and
// fills the resolved fields. Empty, or one line naming the option, value or count at fault.
// Defaults: --type sw (left-symmetric, data start 63), --type hw (left-asymmetric, data
// start 0), 128-sector blocks; RAID 10 n2; RAID 4 parity-last.
std::string ResolveArrayOptions(ArrayOptions& options, const std::vector<std::string>& members);

// The geometry of the members (in slot order, an empty path for an absent slot) with the
// sizes measured at the start (sectors; 0 for an absent slot). Every member is read for the
// same length from its data start: that of the member with the least data after its start
// (with one data start for all: up to the smallest member's size, as the window's arrays are
// read), or up to its --member-sectors. Spans use each member whole (or its --member-sectors).
struct BuiltGeometry {
    ArrayGeometry geometry;
    std::string error; // one line, naming the member when it is about one
};
BuiltGeometry BuildGeometry(const ArrayOptions& options, const std::vector<std::string>& members,
                            const std::vector<std::uint64_t>& measuredSectors);

// The --help lines of the array options, with an example of every kind as a command line of
// the program whose help it is.
enum class HelpProgram { Linearize, Mount };
std::string ArrayOptionsHelp(HelpProgram program = HelpProgram::Linearize);

} // namespace orvane::cli
