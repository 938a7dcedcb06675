#pragma once

#include "orvane/geometry/ArrayGeometry.h"
#include "orvane/ondisk/MdSuperblock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

// One member as given, with what was found on it.
struct MdMember {
    std::string path;
    // The sectors of what the superblock was written for: the member (measured at the start),
    // or the partition of it that holds the array.
    std::uint64_t deviceSectors = 0;
    ondisk::MdSuperblock superblock;
    // Where that partition starts on the member (0: the member itself), and its number.
    std::uint64_t areaStart = 0;
    int partition = 0;
};

// The md arrays the members hold, one per set UUID, in the order first met: on a NAS disk
// a system array, a swap array and the data array live in partitions side by side.
struct MdArrayFound {
    std::array<std::uint8_t, 16> uuid{};
    // The given members that hold it (their index), and its superblock on each (one per
    // member: a member holding two of one array keeps the first).
    std::vector<std::size_t> given;
    std::vector<ondisk::MdPlacement> placements;
};
std::vector<MdArrayFound> GroupMdArrays(const std::vector<ondisk::MdMemberScan>& scans);

// One line about an array found: "11223344:...: md 0.90 RAID 1, 3 members: member 1 (d0)
// partition 1 (slot 2), ...".
std::string DescribeMdArrayFound(const MdArrayFound& array, const std::vector<std::string>& paths);

// An md array put together from its members' superblocks.
struct MdArray {
    ArrayGeometry geometry;
    // The member path of every slot, in slot order; empty for a slot no usable member holds.
    std::vector<std::string> slotPaths;
    // One line each: the array found, and every member left out or trusted only in part.
    std::vector<std::string> notes;
    // A refusal, naming the member; when set, nothing else counts.
    std::string error;
    // The members hold several md arrays and none was picked (or the one picked is not
    // there): a usage error. arraysFound lists them, one line each, for the user to pick
    // one with --md-array.
    bool pickNeeded = false;
    std::vector<std::string> arraysFound;
};

// Reads the superblock of every member (given in any order, measured at the start) and puts
// the array together: level, layout, chunk, slots, data offsets and the array's size, so the
// image is exactly the array. Refuses, naming the member: a member without a superblock, a
// member of another array (set UUID), a superblock whose fields do not hold (MdFieldProblem:
// a size or offset past the member's end, no copies, a chunk md would not take, naming the
// field), two members written together (one event count) that disagree on the geometry
// (naming both and the field), a reshape in progress, layouts it cannot read (DDF, md RAID 0
// over members of unequal size), two members claiming one slot. Members whose event count
// lags are named and left out when the array can do without them, refused otherwise; spares
// and faulty members are named and left out; a member being rebuilt is trusted only below its
// recovery offset.
//
// Each member is searched whole and in each partition of its table (ondisk::ScanMdMember):
// an array in partitions of whole disks given is read from the partitions. Members that hold
// several arrays (superblocks of more than one set UUID on one member) are read only for the
// array `pick` names; without one, the arrays are listed (pickNeeded). A read that fails
// while looking is refused as such, naming the member, the sector and the system's error.
MdArray AssembleMd(const std::vector<std::string>& paths,
                   const std::vector<std::uint64_t>& deviceSectors,
                   const std::vector<int>& opened = {},
                   const std::optional<std::array<std::uint8_t, 16>>& pick = std::nullopt);

// The same over superblocks already read: every reading of md metadata (raid-linearize,
// raid-mount, raid-detect and the window's Detect) goes through here, so all pass the same
// checks.
MdArray AssembleMdMembers(const std::vector<MdMember>& members);

} // namespace orvane::cli
