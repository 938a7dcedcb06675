/*
 * Checks, names, parses and sizes array geometries. ValidateGeometry runs shape checks in a fixed
 * order and last asks an ArrayMapping whether the array survives its absent members. It returns an
 * empty string on acceptance and a readable message otherwise. DerivedImageSectors turns member
 * extents into the image size per level, sharing SmallestDataArea and FarStrideRows with the
 * validator. Level and parity layout names round-trip through LevelName/ParseLevel and the
 * kParityLayouts table, and ParseLayout and LayoutName do the same for RAID 10 copy strings.
 */
#include "orvane/geometry/ArrayGeometry.h"

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/RowOrder.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace orvane {

namespace {

struct LayoutEntry {
    ParityLayout layout;
    const char* name;
};

// Both the name lookup and the parse walk this table, so a layout missing here prints as an empty
// name and cannot be parsed.
constexpr LayoutEntry kParityLayouts[] = {
    {ParityLayout::LeftAsymmetric, "left-asymmetric"},
    {ParityLayout::RightAsymmetric, "right-asymmetric"},
    {ParityLayout::LeftSymmetric, "left-symmetric"},
    {ParityLayout::RightSymmetric, "right-symmetric"},
    {ParityLayout::ParityFirst, "parity-first"},
    {ParityLayout::ParityLast, "parity-last"},
    {ParityLayout::LeftAsymmetric6, "left-asymmetric-6"},
    {ParityLayout::RightAsymmetric6, "right-asymmetric-6"},
    {ParityLayout::LeftSymmetric6, "left-symmetric-6"},
    {ParityLayout::RightSymmetric6, "right-symmetric-6"},
    {ParityLayout::ParityFirst6, "parity-first-6"},
};

bool IsRaid6Only(ParityLayout layout) {
    // Relies on the -6 layouts being declared after all the others in ParityLayout.
    return layout >= ParityLayout::LeftAsymmetric6;
}

int MinimumMembers(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Linear:
        return 1;
    case ArrayLevel::Raid0:
    case ArrayLevel::Raid1:
    case ArrayLevel::Raid10:
        return 2;
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
        return 3;
    case ArrayLevel::Raid6:
        return 4;
    }
    // Reached only for a value outside the listed enumerators.
    return 2;
}

std::string LevelTitle(ArrayLevel level) {
    return level == ArrayLevel::Linear ? std::string("A span")
                                       : std::string("RAID ") + LevelName(level);
}

std::string CountWord(int count) {
    static const char* const kWords[] = {"no", "one", "two", "three"};
    // 0 to 3 become words and anything else digits, so messages read "two members, not three" or
    // "not 5".
    return count >= 0 && count < 4 ? kWords[count] : std::to_string(count);
}

std::uint64_t SmallestDataArea(const ArrayGeometry& geometry) {
    std::uint64_t smallest = kEveryDataSector;
    for (int m = 0; m < geometry.memberCount; ++m) {
        smallest = std::min(smallest, geometry.members[m].dataSectors);
    }
    // With no members the loop leaves the sentinel untouched, so 0 is returned instead.
    return geometry.memberCount > 0 ? smallest : 0;
}

} // namespace

int ParityBlocksPerRow(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
        return 1;
    case ArrayLevel::Raid6:
        return 2;
    default:
        return 0;
    }
}

std::string ValidateGeometry(const ArrayGeometry& g, MemberMask absentMask) {
    const std::string title = LevelTitle(g.level);
    const int minimum = MinimumMembers(g.level);
    // RAID 6 with 3 members fails here, since MinimumMembers gives 4.
    if (g.memberCount < minimum || g.memberCount > kMaxMembers) {
        return title + " takes " + std::to_string(minimum) + " to " + std::to_string(kMaxMembers) +
               " members, not " + std::to_string(g.memberCount);
    }
    // 8 and 128 pass; 0 and 12 are refused.
    if (g.blockSectors == 0 || g.blockSectors % 8 != 0) {
        return "the block size must be a non-zero multiple of 8 sectors, not " +
               std::to_string(g.blockSectors);
    }
    if (g.parityDelay == 0) {
        return "the parity delay must be at least 1 row";
    }
    const bool parity = ParityBlocksPerRow(g.level) > 0;
    // Any delay other than 1 is refused for every level except RAID 5 and 6, RAID 4 included.
    if (g.parityDelay != 1 && !(g.level == ArrayLevel::Raid5 || g.level == ArrayLevel::Raid6)) {
        return "a parity delay applies to RAID 5 and RAID 6 only";
    }
    if (g.level == ArrayLevel::Raid4 && g.layout != ParityLayout::ParityLast) {
        return "RAID 4 keeps its parity on the last member (parity-last)";
    }
    if (g.level == ArrayLevel::Raid5 && IsRaid6Only(g.layout)) {
        return std::string("the layout ") + ParityLayoutName(g.layout) + " is a RAID 6 layout";
    }
    if (g.level == ArrayLevel::Raid10) {
        if (g.nearCopies < 1 || g.farCopies < 1) {
            return "RAID 10 needs at least one copy of every block";
        }
        if (g.nearCopies > 1 && g.farCopies > 1) {
            return "RAID 10 with both near and far copies is not supported";
        }
        if (g.offsetCopies && g.farCopies < 2) {
            return "the RAID 10 offset layout needs at least 2 copies (o2)";
        }
        if (g.nearCopies * g.farCopies > g.memberCount) {
            return "RAID 10 with " + std::to_string(g.nearCopies * g.farCopies) +
                   " copies of each block needs at least as many members, not " +
                   std::to_string(g.memberCount);
        }
        // Offset copies stay inside each row, so only plain far layouts need a copy section of at
        // least one row. For example, 15 data sectors with 8-sector blocks and f2 gives 15 / 8 / 2
        // = 0 rows.
        if (g.farCopies > 1 && !g.offsetCopies && FarStrideRows(g) == 0) {
            return "the members are too small for " + std::to_string(g.farCopies) +
                   " far copies of " + std::to_string(g.blockSectors) + "-sector blocks";
        }
    }
    // Absent bits at or above the member count name members that don't exist. They are reported
    // first, so the popcount below counts only real members.
    for (int m = g.memberCount; m < kMaxMembers; ++m) {
        if ((absentMask >> m) & 1u) {
            return "member " + std::to_string(m + 1) + " is absent but the array has only " +
                   std::to_string(g.memberCount);
        }
    }
    const int absent = std::popcount(absentMask);
    if (absent == 0) {
        return {};
    }
    // Linear and RAID 0 are refused for any absence; RAID 4 counts as a parity level and goes on.
    if (!parity && g.level != ArrayLevel::Raid1 && g.level != ArrayLevel::Raid10) {
        return title + " has no redundancy: every member must be given";
    }
    if (absent >= g.memberCount) {
        return "every member is absent";
    }
    // The mapping is built only after the shape checks pass. RAID 6 with three members absent
    // yields "RAID 6 can do without two members, not three".
    if (!ArrayMapping(g).Survives(absentMask)) {
        if (parity) {
            const int tolerance = ParityBlocksPerRow(g.level);
            return title + " can do without " + CountWord(tolerance) + " member" +
                   (tolerance == 1 ? "" : "s") + ", not " + CountWord(absent);
        }
        return "with these members absent some blocks of the " + LayoutName(g) +
               " layout have no copy left";
    }
    return {};
}

std::uint64_t FarStrideRows(const ArrayGeometry& geometry) {
    if (geometry.farCopies < 1 || geometry.blockSectors == 0) {
        return 0;
    }
    // Rows per copy section: a smallest data area of 1000 sectors with 8-sector blocks is 125
    // blocks, and f2 gives 62 rows.
    return SmallestDataArea(geometry) / geometry.blockSectors /
           static_cast<std::uint64_t>(geometry.farCopies);
}

std::uint64_t DerivedImageSectors(const ArrayGeometry& g) {
    const std::uint64_t block = g.blockSectors;
    if (g.memberCount <= 0 || block == 0) {
        return 0;
    }
    const auto k = static_cast<std::uint64_t>(g.memberCount);
    switch (g.level) {
    case ArrayLevel::Linear: {
        std::uint64_t sum = 0;
        for (int m = 0; m < g.memberCount; ++m) {
            sum += g.members[m].dataSectors;
        }
        return sum;
    }
    case ArrayLevel::Raid1:
        // Each mirror holds the whole image, so the smallest member bounds it.
        return SmallestDataArea(g);
    case ArrayLevel::Raid10: {
        const std::uint64_t memberBlocks = SmallestDataArea(g) / block;
        if (g.offsetCopies) {
            // Each member keeps one of every f blocks as data. With 100 blocks, o2, 4 members and
            // 8-sector blocks: 50 × 4 × 8 = 1600 sectors.
            return memberBlocks / static_cast<std::uint64_t>(g.farCopies) * k * block;
        }
        if (g.farCopies > 1) {
            return FarStrideRows(g) * k * block;
        }
        // Multiplying by k before dividing by n keeps odd products whole: 101 blocks, 3 members
        // and n2 give 303 / 2 = 151 blocks, not 50 × 3 = 150.
        return memberBlocks * k / static_cast<std::uint64_t>(g.nearCopies) * block;
    }
    default: {
        // RAID 0, 4, 5 and 6: the member with the fewest whole rows from data start to data end
        // sets the row count. Each row carries k minus the parity blocks of data.
        std::uint64_t rows = kEveryDataSector;
        for (int m = 0; m < g.memberCount; ++m) {
            const MemberExtent& e = g.members[m];
            rows = std::min(rows,
                            WalkedRowCount(e.dataStart, g.blockSectors,
                                           static_cast<std::int64_t>(e.dataStart + e.dataSectors)));
        }
        return rows * (k - static_cast<std::uint64_t>(ParityBlocksPerRow(g.level))) * block;
    }
    }
}

const char* LevelName(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Linear:
        return "linear";
    case ArrayLevel::Raid0:
        return "0";
    case ArrayLevel::Raid1:
        return "1";
    case ArrayLevel::Raid4:
        return "4";
    case ArrayLevel::Raid5:
        return "5";
    case ArrayLevel::Raid6:
        return "6";
    case ArrayLevel::Raid10:
        return "10";
    }
    return "";
}

std::optional<ArrayLevel> ParseLevel(const std::string& name) {
    // Only the exact LevelName strings parse: "5" does, "raid5" or "05" does not.
    for (ArrayLevel level :
         {ArrayLevel::Linear, ArrayLevel::Raid0, ArrayLevel::Raid1, ArrayLevel::Raid4,
          ArrayLevel::Raid5, ArrayLevel::Raid6, ArrayLevel::Raid10}) {
        if (name == LevelName(level)) {
            return level;
        }
    }
    return std::nullopt;
}

const char* ParityLayoutName(ParityLayout layout) {
    for (const LayoutEntry& entry : kParityLayouts) {
        if (entry.layout == layout) {
            return entry.name;
        }
    }
    return "";
}

std::optional<ParityLayout> ParseParityLayout(const std::string& name) {
    for (const LayoutEntry& entry : kParityLayouts) {
        if (name == entry.name) {
            return entry.layout;
        }
    }
    return std::nullopt;
}

std::string LayoutName(const ArrayGeometry& g) {
    switch (g.level) {
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
    case ArrayLevel::Raid6:
        return ParityLayoutName(g.layout);
    case ArrayLevel::Raid10:
        // Offset is tested before far because an offset geometry also has farCopies above 1.
        if (g.offsetCopies) {
            return "o" + std::to_string(g.farCopies);
        }
        if (g.farCopies > 1) {
            return "f" + std::to_string(g.farCopies);
        }
        return "n" + std::to_string(g.nearCopies);
    default:
        return {};
    }
}

// g changes only once the name is fully accepted; on any failure it is left as it was.
bool ParseLayout(const std::string& name, ArrayGeometry& g) {
    if (g.level == ArrayLevel::Raid10) {
        // RAID 10 names are n, f or o followed by a copy count, such as "n2", "f3" or "o2".
        if (name.size() < 2 || (name[0] != 'n' && name[0] != 'f' && name[0] != 'o')) {
            return false;
        }
        int copies = 0;
        const char* end = name.data() + name.size();
        const auto [stop, error] = std::from_chars(name.data() + 1, end, copies);
        // from_chars must consume the rest of the string, so "n2x" fails, and the count must fit
        // the member tables.
        if (error != std::errc() || stop != end || copies < 1 || copies > kMaxMembers) {
            return false;
        }
        // "o2" sets near 1, far 2 and offset, so an offset layout is also a far layout with its
        // copies moved into the row.
        g.nearCopies = name[0] == 'n' ? copies : 1;
        g.farCopies = name[0] == 'n' ? 1 : copies;
        g.offsetCopies = name[0] == 'o';
        return true;
    }
    const std::optional<ParityLayout> layout = ParseParityLayout(name);
    // Parity layout names are refused for levels with no parity blocks, such as RAID 0 or linear.
    if (!layout || ParityBlocksPerRow(g.level) == 0) {
        return false;
    }
    if (g.level == ArrayLevel::Raid5 && IsRaid6Only(*layout)) {
        return false;
    }
    if (g.level == ArrayLevel::Raid4 && *layout != ParityLayout::ParityLast) {
        return false;
    }
    g.layout = *layout;
    return true;
}

std::string DescribeGeometry(const ArrayGeometry& g) {
    if (g.level == ArrayLevel::Linear) {
        return "span of " + std::to_string(g.memberCount) + " members";
    }
    std::string text = std::string("RAID ") + LevelName(g.level);
    const std::string layout = LayoutName(g);
    // RAID 4 is always parity-last, so its layout is not printed; RAID 5 gives e.g. "RAID 5,
    // left-symmetric, 128-sector blocks, 4 members".
    if (!layout.empty() && g.level != ArrayLevel::Raid4) {
        text += ", " + layout;
    }
    if (g.parityDelay > 1) {
        text += ", parity delay " + std::to_string(g.parityDelay);
    }
    if (g.level != ArrayLevel::Raid1) {
        // Mirrors are not striped, so their block size is left out.
        text += ", " + std::to_string(g.blockSectors) + "-sector blocks";
    }
    return text + ", " + std::to_string(g.memberCount) + " members";
}

} // namespace orvane
