/*
 * Checks the fields of an md superblock before the array is laid out from them, and returns the
 * first problem found as a sentence naming the field, or an empty string. MdFieldProblem bounds
 * offsets and sizes by the member's sector count, then checks the chunk size, then the RAID 10
 * copy counts. MdDisagreement compares the array-wide fields of two members' superblocks.
 */
#include "orvane/cli/MdFields.h"

#include "orvane/cli/ArrayOptions.h"

#include <bit>

namespace orvane::cli {

namespace {

// The levels whose members hold `size` sectors of the array each; RAID 0 and spans use each
// member's whole data area (data_size) instead.
bool UsesSize(std::int32_t level) {
    return level == 1 || level == 4 || level == 5 || level == 6 || level == 10;
}

bool Striped(std::int32_t level) {
    return level == 0 || level == 4 || level == 5 || level == 6 || level == 10;
}

std::string Sectors(std::uint64_t count) {
    return std::to_string(count) + " sectors";
}

// RAID 10's copies: near copies in the low byte of the layout, far copies in the next.
int NearCopies(std::uint32_t layout) {
    return static_cast<int>(layout & 0xff);
}
int FarCopies(std::uint32_t layout) {
    return static_cast<int>((layout >> 8) & 0xff);
}

} // namespace

std::string MdFieldProblem(const ondisk::MdSuperblock& sb, std::uint64_t deviceSectors) {
    // Levels outside 0, -1 and those UsesSize lists return here with no field checked at all.
    if (!UsesSize(sb.level) && sb.level != 0 && sb.level != -1) {
        return {}; // no array of data: refused by its level where it matters
    }
    const std::string end = "the member's end (" + Sectors(deviceSectors) + ")";
    if (sb.raidDisks == 0 || sb.raidDisks > static_cast<std::uint32_t>(kMostMembers)) {
        return "its md superblock's raid_disks field gives " + std::to_string(sb.raidDisks) +
               " members; this program takes 1 to " + std::to_string(kMostMembers);
    }
    // Each bound is compared with what is left of the member, so no sum can wrap.
    if (sb.dataOffset >= deviceSectors) {
        // Once data_offset is known to lie inside the member, every later bound is taken against
        // the room left after it.
        return "its md superblock's data_offset field (" + Sectors(sb.dataOffset) +
               ") lies at or past " + end;
    }
    // For example, a member of 2,000,000 sectors with data_offset 2048 leaves 1,997,952 sectors,
    // so a data_size or size of 1,997,953 is refused.
    const std::uint64_t room = deviceSectors - sb.dataOffset;
    const std::string from = " from data_offset " + std::to_string(sb.dataOffset);
    // Only a major-1 superblock has its data_size bounded here.
    if (sb.major == 1 && sb.dataSize > room) {
        return "its md superblock's data_size field (" + Sectors(sb.dataSize) + ")" + from +
               " reaches past " + end;
    }
    // Levels listed in UsesSize replace this with size below, so the chunk checks compare against
    // the field the level actually fills.
    std::uint64_t data = sb.dataSize; // what the chunks divide
    const char* dataField = "data_size";
    if (UsesSize(sb.level)) {
        if (sb.usedSectors == 0) {
            return "its md superblock's size field is 0: the array holds no data";
        }
        if (sb.usedSectors > room) {
            return "its md superblock's size field (" + Sectors(sb.usedSectors) + ")" + from +
                   " reaches past " + end;
        }
        data = sb.usedSectors;
        dataField = "size";
    } else if ((sb.level == 0 || sb.level == -1) && sb.dataSize == 0) {
        // A span or RAID 0 takes this member's whole data area, so an empty one gives the array
        // nothing from this member.
        return "its md superblock's data_size field is 0: the member holds no data of the array";
    }
    if (Striped(sb.level)) {
        const std::uint32_t chunk = sb.chunkSectors;
        const std::string value = "its md superblock's chunk field (" + Sectors(chunk) + ")";
        // A major-0 superblock also gives the chunk in bytes, and a byte count with a remainder is
        // refused before the sector value is judged.
        if (sb.major == 0 && sb.chunkBytes % 512 != 0) {
            return "its md superblock's chunk field (" + std::to_string(sb.chunkBytes) +
                   " bytes) is not a whole number of 512-byte sectors";
        }
        if (chunk == 0) {
            return "its md superblock's chunk field is 0: a striped array needs a chunk size";
        }
        // Eight 512-byte sectors make 4 KiB: a chunk of 128 sectors passes, and one of 12 sectors
        // (6 KiB) is refused.
        if (chunk % 8 != 0) {
            return value + " is not a whole number of 4 KiB";
        }
        if (chunk > kMaxBlockSectors) {
            return value + " is more than the " + Sectors(kMaxBlockSectors) +
                   " (8 MiB) this program reads";
        }
        // RAID 0 is exempt: a chunk of 24 sectors passes at level 0 but is refused at level 5.
        if (sb.level != 0 && !std::has_single_bit(chunk)) {
            return value + " is not a power of two, as md requires of RAID " +
                   std::to_string(sb.level);
        }
        // `data` is size for the levels listed in UsesSize and data_size for RAID 0.
        if (chunk > data) {
            return value + " is larger than its " + dataField + " field (" + Sectors(data) +
                   "): the array holds not one whole chunk";
        }
    }
    if (sb.level == 10) {
        // For example, layout 0x102 gives 2 near copies and 1 far copy, which is 2 copies in all.
        const int near = NearCopies(sb.layout);
        const int far = FarCopies(sb.layout);
        const std::string value =
            "its md superblock's layout field (" + std::to_string(sb.layout) + ")";
        if (near < 1 || far < 1) {
            return value + " gives RAID 10 " + std::to_string(near) + " near and " +
                   std::to_string(far) + " far copies; each must be at least 1";
        }
        const int copies = near * far;
        // For example, 2 near times 2 far gives 4 copies, which is refused with raid_disks 3.
        if (copies < 2 || copies > static_cast<int>(sb.raidDisks)) {
            return value + " gives RAID 10 " + std::to_string(copies) +
                   " copies of each block; md runs 2 to raid_disks (" +
                   std::to_string(sb.raidDisks) + ")";
        }
    }
    return {};
}

// Compares level, layout, chunk, raid_disks and size in that order, and returns the first field
// that differs with both values, such as "level (5 and 6)". It returns an empty string when all
// five agree.
std::string MdDisagreement(const ondisk::MdSuperblock& a, const ondisk::MdSuperblock& b) {
    const auto pair = [](auto x, auto y, const std::string& unit) {
        return " (" + std::to_string(x) + " and " + std::to_string(y) + unit + ")";
    };
    if (a.level != b.level) {
        return "level" + pair(a.level, b.level, "");
    }
    if (a.layout != b.layout) {
        return "layout" + pair(a.layout, b.layout, "");
    }
    if (a.chunkSectors != b.chunkSectors) {
        return "chunk" + pair(a.chunkSectors, b.chunkSectors, " sectors");
    }
    if (a.raidDisks != b.raidDisks) {
        return "raid_disks" + pair(a.raidDisks, b.raidDisks, "");
    }
    if (a.usedSectors != b.usedSectors) {
        return "size" + pair(a.usedSectors, b.usedSectors, " sectors");
    }
    return {};
}

} // namespace orvane::cli
