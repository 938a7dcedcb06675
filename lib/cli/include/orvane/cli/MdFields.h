#pragma once

#include "orvane/ondisk/MdSuperblock.h"

#include <cstdint>
#include <string>

namespace orvane::cli {

// What a Linux md superblock's fields must mean before any sum or product is made of them:
// the ones md itself checks when it loads a member, and the bounds this program's tables and
// buffers set. raid-linearize, raid-mount, raid-detect and the window all assemble md arrays
// through AssembleMdMembers, which asks these two, so every reading of md metadata passes
// the same checks.

// Why the superblock on a member of deviceSectors sectors cannot describe its array, naming
// the field and its value ("its md superblock's size field is 0 ..."); empty when every field it
// uses is sound. Checked: raid_disks (1 to kMostMembers), data_offset and data_size inside the
// member, the used size (size) not 0 and inside the member from data_offset, for the levels
// that use it, the chunk (0.90: a whole number of sectors in bytes; not 0, whole 4 KiB, at most
// kMaxBlockSectors, a power of two for RAID 4, 5, 6 and 10, no larger than the data it divides),
// RAID 10's copies (at least one near and one far, 2 to raid_disks in all).
std::string MdFieldProblem(const ondisk::MdSuperblock& sb, std::uint64_t deviceSectors);

// The first of the array-wide fields (level, layout, chunk, raid_disks, size) on which two
// superblocks of one array disagree, with both values: "chunk (128 and 64 sectors)"; empty
// when they agree.
std::string MdDisagreement(const ondisk::MdSuperblock& a, const ondisk::MdSuperblock& b);

} // namespace orvane::cli
