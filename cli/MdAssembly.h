#pragma once

#include "engine/ArrayGeometry.h"
#include "ondisk/MdSuperblock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::cli {

// One member as given, with what was found on it.
struct MdMember {
    std::string path;
    std::uint64_t deviceSectors = 0; // measured at the start
    ondisk::MdSuperblock superblock;
};

// An md array put together from its members' superblocks.
struct MdArray {
    ArrayGeometry geometry;
    // The member path of every slot, in slot order; empty for a slot no usable member holds.
    std::vector<std::string> slotPaths;
    // One line each: the array found, and every member left out or trusted only in part.
    std::vector<std::string> notes;
    // A refusal, naming the member; when set, nothing else counts.
    std::string error;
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
MdArray AssembleMd(const std::vector<std::string>& paths,
                   const std::vector<std::uint64_t>& deviceSectors,
                   const std::vector<int>& opened = {});

// The same over superblocks already read: every reading of md metadata (raid-linearize,
// raid-mount, raid-detect and the window's Detect) goes through here, so all pass the same
// checks.
MdArray AssembleMdMembers(const std::vector<MdMember>& members);

} // namespace orvane::cli
