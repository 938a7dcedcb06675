/*
 * Turns the array options into the geometry the programs read. SetArrayOption keeps each option's
 * text as given. LeaveOutMembers then blanks or drops the members named by --leave-out.
 * ResolveArrayOptions parses and checks the options against the member list and fills shape,
 * layoutKind, dataStarts, memberSizes and mdArrayUuid. With --from-md it only checks the options
 * and leaves the geometry fields as they were. BuildGeometry combines those fields with the
 * measured member sizes into an ArrayGeometry and checks it. The rest builds the --help text from
 * a table of examples, folding each example as a command line.
 */
#include "orvane/cli/ArrayOptions.h"

#include "orvane/geometry/ArrayMapping.h"
#include "orvane/ondisk/MdSuperblock.h"
#include "orvane/posix/ShownText.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace orvane::cli {

namespace {

// Upper bound for --parity-delay, in rows; checked in ResolveArrayOptions together with the lower
// bound of 1.
constexpr std::uint32_t kMaxParityDelay = 65536;

// "N" or "N,N,...": every value parsed, or nothing.
std::optional<std::vector<std::uint64_t>> ParseList(const std::string& text) {
    // Splits on commas and parses each piece with ParseCount. Any piece ParseCount refuses drops
    // the whole list, so a partly valid list is never kept.
    std::vector<std::uint64_t> values;
    std::size_t at = 0;
    while (true) {
        // With no further comma, find gives npos and comma - at is huge; substr clamps it to the
        // rest of the text. So "63,2048" yields "63" (at 0, comma 2), then "2048" (at 3, comma
        // npos), and returns {63, 2048}.
        const std::size_t comma = text.find(',', at);
        const auto value = ParseCount(text.substr(at, comma - at));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (comma == std::string::npos) {
            return values;
        }
        at = comma + 1;
    }
}

// Lower-case "a span" for use inside a sentence; ResolveArrayOptions builds its own capitalised "A
// span" for the start of a line.
std::string Title(ArrayLevel level) {
    return level == ArrayLevel::Linear ? std::string("a span")
                                       : std::string("RAID ") + LevelName(level);
}

// The layout names a level takes, for the error line.
std::string LayoutChoices(ArrayLevel level) {
    // The default branch answers for RAID 10. This is asked only after the level has been found to
    // take a layout at all.
    switch (level) {
    case ArrayLevel::Raid4:
        return "parity-last";
    case ArrayLevel::Raid5:
        return "left-asymmetric, right-asymmetric, left-symmetric, right-symmetric, "
               "parity-first or parity-last";
    case ArrayLevel::Raid6:
        return "left-asymmetric, right-asymmetric, left-symmetric, right-symmetric, "
               "parity-first, parity-last, left-asymmetric-6, right-asymmetric-6, "
               "left-symmetric-6, right-symmetric-6 or parity-first-6";
    default:
        return "n2, f2 or o2 (any copy count: n3 ...)";
    }
}

// The default branch covers RAID 0, RAID 1 and RAID 10, which all take at least 2 members.
int MinimumMembers(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Linear:
        return 1;
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
        return 3;
    case ArrayLevel::Raid6:
        return 4;
    default:
        return 2;
    }
}

// Slots count from 0 in the code but are shown from 1: slot 0 of /dev/sdb reads "member 1 (...)".
std::string MemberName(std::size_t slot, const std::string& path) {
    return "member " + std::to_string(slot + 1) + " (" + posix::ShownName(path) + ")";
}

} // namespace

std::string MemberCountProblem(std::size_t count) {
    // A count equal to kMostMembers still passes; only one more is refused.
    if (count <= static_cast<std::size_t>(kMostMembers)) {
        return {};
    }
    return "at most " + std::to_string(kMostMembers) + " members, absent ones counted, not " +
           std::to_string(count);
}

const std::vector<OptionSpec>& ArrayOptionSpecs() {
    // Built once on first call, so the returned reference stays valid for the program's life. None
    // of these options has a letter, so only the long forms are read; every one but from-md takes
    // a value.
    static const std::vector<OptionSpec> specs = {
        {"level", '\0', true},          {"type", '\0', true},         {"layout", '\0', true},
        {"block-sectors", '\0', true},  {"parity-delay", '\0', true}, {"data-start", '\0', true},
        {"member-sectors", '\0', true}, {"md-array", '\0', true},     {"leave-out", '\0', true},
        {"from-md", '\0', false}};
    return specs;
}

bool SetArrayOption(ArrayOptions& options, const FoundOption& found) {
    // found.spec must be set, as ReadCommandLine sets it for every option it returns. For the
    // single-valued options, a repeated option keeps the last value given; leave-out collects
    // every value instead.
    const std::string_view name = found.spec->name;
    const std::string& value = found.value;
    if (name == "from-md") {
        options.fromMd = true;
    } else if (name == "level") {
        options.level = value;
    } else if (name == "type") {
        options.type = value;
    } else if (name == "layout") {
        options.layout = value;
    } else if (name == "block-sectors") {
        options.blockSectors = value;
    } else if (name == "parity-delay") {
        options.parityDelay = value;
    } else if (name == "data-start") {
        options.dataStart = value;
    } else if (name == "member-sectors") {
        options.memberSectors = value;
    } else if (name == "md-array") {
        options.mdArray = value;
    } else if (name == "leave-out") {
        options.leaveOut.push_back(value);
    } else {
        return false;
    }
    return true;
}

std::string LeaveOutMembers(const ArrayOptions& options, std::vector<std::string>& members) {
    // Names are matched exactly against the member strings as given, with no path resolution. An
    // empty name is refused so it cannot match a slot that is already absent. A name given twice
    // is refused on its second turn, because the first turn already cleared or erased the only
    // member by that name.
    for (const std::string& name : options.leaveOut) {
        const auto member = std::find(members.begin(), members.end(), name);
        if (name.empty() || member == members.end()) {
            return "--leave-out " + posix::ShownName(name) +
                   ": no member is given by that name (give it as it stands among the members)";
        }
        // Without --from-md the slot keeps its place as an empty entry (absent), so later slots
        // keep their positions. With --from-md the entry is removed, and the md assembly finds the
        // slot absent from the superblocks.
        if (options.fromMd)
            members.erase(member);
        else
            member->clear();
    }
    return {};
}

std::string ResolveArrayOptions(ArrayOptions& options, const std::vector<std::string>& members) {
    // The member count is checked before anything else, so later shifts by slot number stay inside
    // a MemberMask.
    if (std::string problem = MemberCountProblem(members.size()); !problem.empty()) {
        return problem;
    }
    const int count = static_cast<int>(members.size());
    // Absent slots are the empty entries, which includes any slot cleared by LeaveOutMembers.
    const int missing = static_cast<int>(std::count(members.begin(), members.end(), std::string()));
    // Cleared first, so a UUID from an earlier call never outlives a call without --md-array.
    options.mdArrayUuid.reset();
    if (options.mdArray) {
        if (!options.fromMd) {
            return "--md-array picks one of the md arrays the members hold: give --from-md too";
        }
        options.mdArrayUuid = ondisk::ParseMdUuid(*options.mdArray);
        if (!options.mdArrayUuid) {
            return "--md-array takes an md array's set UUID (32 hex digits, as --from-md lists "
                   "them), not '" +
                   posix::ShownName(*options.mdArray) + "'";
        }
    }
    // Every geometry option is refused with --from-md, because the superblocks decide them. This
    // branch returns before shape, layoutKind, dataStarts and memberSizes are touched.
    if (options.fromMd) {
        const std::pair<const std::optional<std::string>*, const char*> given[] = {
            {&options.level, "--level"},
            {&options.type, "--type"},
            {&options.layout, "--layout"},
            {&options.blockSectors, "--block-sectors"},
            {&options.parityDelay, "--parity-delay"},
            {&options.dataStart, "--data-start"},
            {&options.memberSectors, "--member-sectors"}};
        for (const auto& [value, name] : given) {
            if (value->has_value()) {
                return std::string("--from-md takes the geometry from the members' md "
                                   "superblocks: leave out ") +
                       name;
            }
        }
        if (missing > 0) {
            return "--from-md finds absent members from the superblocks: leave out 'missing'";
        }
        if (count < 1) {
            return "--from-md takes 1 to " + std::to_string(kMostMembers) + " members, not " +
                   std::to_string(count);
        }
        return {};
    }

    ArrayGeometry& shape = options.shape;
    // Reset, so nothing from an earlier resolution carries over; the level left unset keeps
    // ArrayGeometry's own default.
    shape = ArrayGeometry{};
    if (options.level) {
        const std::optional<ArrayLevel> level = ParseLevel(*options.level);
        if (!level) {
            return "--level must be 0, 1, 4, 5, 6, 10 or linear, not '" + *options.level + "'";
        }
        shape.level = *level;
    }
    if (options.type && *options.type != "sw" && *options.type != "hw") {
        return "--type must be sw or hw, not '" + *options.type + "'";
    }
    // A software array: left-symmetric from sector 63; a hardware array: left-asymmetric
    // from sector 0. Both default to 128-sector blocks.
    const bool hardware = options.type && *options.type == "hw";
    // The type's defaults are set before --layout is parsed, so an explicit layout overrides them.
    // RAID 4 is forced to parity-last, and RAID 10 starts as n2 (two near copies).
    options.layoutKind = hardware ? 1 : 0;
    shape.layout = hardware ? ParityLayout::LeftAsymmetric : ParityLayout::LeftSymmetric;
    if (shape.level == ArrayLevel::Raid4) {
        shape.layout = ParityLayout::ParityLast;
    }
    if (shape.level == ArrayLevel::Raid10) {
        shape.nearCopies = 2;
    }
    options.dataStarts = {hardware ? 0u : 63u};
    if (options.layout) {
        // Only levels with parity blocks, or RAID 10, take a layout; --layout with any other level
        // is refused rather than ignored.
        const bool hasLayout =
            ParityBlocksPerRow(shape.level) > 0 || shape.level == ArrayLevel::Raid10;
        if (!hasLayout) {
            return "--layout has no use with " + Title(shape.level);
        }
        if (!ParseLayout(*options.layout, shape)) {
            return "--layout for " + Title(shape.level) + " must be " + LayoutChoices(shape.level) +
                   ", not '" + *options.layout + "'";
        }
    }
    if (options.blockSectors) {
        const auto n = ParseCount(*options.blockSectors);
        // A multiple of 8 sectors is a whole number of 4 KiB. For example 128 and 16384 pass,
        // while 100, 0 and 16392 are refused.
        if (!n || *n == 0 || *n % 8 != 0 || *n > kMaxBlockSectors) {
            return "--block-sectors must be a multiple of 8 from 8 to " +
                   std::to_string(kMaxBlockSectors) + ", not '" + *options.blockSectors + "'";
        }
        shape.blockSectors = static_cast<std::uint32_t>(*n);
    }
    if (options.parityDelay) {
        // The level is checked before the value, so --parity-delay with RAID 1 is refused whatever
        // number it gives.
        if (shape.level != ArrayLevel::Raid5 && shape.level != ArrayLevel::Raid6) {
            return "--parity-delay applies to RAID 5 and RAID 6 only";
        }
        const auto n = ParseCount(*options.parityDelay);
        if (!n || *n == 0 || *n > kMaxParityDelay) {
            return "--parity-delay must be a number of rows from 1 to " +
                   std::to_string(kMaxParityDelay) + ", not '" + *options.parityDelay + "'";
        }
        shape.parityDelay = static_cast<std::uint32_t>(*n);
    }
    if (options.dataStart) {
        const auto list = ParseList(*options.dataStart);
        // Each start must be below 2^48 (strictly), so a start plus a size up to 2^48 stays far
        // inside 64 bits.
        const bool fits = list && std::all_of(list->begin(), list->end(),
                                              [](std::uint64_t n) { return n < kLargestSectors; });
        if (!fits) {
            return "--data-start must be a sector number below 2^48, or one for each member "
                   "separated by commas, not '" +
                   *options.dataStart + "'";
        }
        // One value serves every member; otherwise there must be one per slot, absent slots
        // counted. For example "2048,2048,264192,2048" fits 4 members but not 3.
        if (list->size() != 1 && static_cast<int>(list->size()) != count) {
            return "--data-start gives " + std::to_string(list->size()) + " sectors for " +
                   std::to_string(count) + " members";
        }
        options.dataStarts = *list;
    }
    // Cleared, so an empty list means BuildGeometry uses the measured sizes.
    options.memberSizes.clear();
    if (options.memberSectors) {
        const auto list = ParseList(*options.memberSectors);
        const bool fits = list && std::all_of(list->begin(), list->end(), [](std::uint64_t n) {
                              // Sizes run from 1 up to and including 2^48, unlike data starts,
                              // which stay below it.
                              return n > 0 && n <= kLargestSectors;
                          });
        if (!fits) {
            return "--member-sectors must be a positive number of sectors up to 2^48 (128 PiB), "
                   "or one for each member separated by commas, not '" +
                   *options.memberSectors + "'";
        }
        if (list->size() != 1 && static_cast<int>(list->size()) != count) {
            return "--member-sectors gives " + std::to_string(list->size()) + " sizes for " +
                   std::to_string(count) + " members";
        }
        options.memberSizes = *list;
    }

    const std::string title = shape.level == ArrayLevel::Linear
                                  ? std::string("A span")
                                  : std::string("RAID ") + LevelName(shape.level);
    const int minimum = MinimumMembers(shape.level);
    if (count < minimum) {
        return title + " takes " + std::to_string(minimum) + " to " + std::to_string(kMostMembers) +
               " members, not " + std::to_string(count);
    }
    // The count of absent slots a level can take: none for RAID 0 and spans, one for RAID 4 and 5,
    // two for RAID 6. RAID 1 and 10 only need one member present here. After these checks every
    // resolved list keeps at least one member present.
    switch (shape.level) {
    case ArrayLevel::Raid0:
    case ArrayLevel::Linear:
        if (missing > 0) {
            return title + " has no parity: every member must be given, 'missing' is not allowed";
        }
        break;
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
        if (missing > 1) {
            return title + " can rebuild only one missing member, not " + std::to_string(missing);
        }
        break;
    case ArrayLevel::Raid6:
        if (missing > 2) {
            return "RAID 6 can rebuild only two missing members, not " + std::to_string(missing);
        }
        break;
    case ArrayLevel::Raid1:
    case ArrayLevel::Raid10:
        // Which members a mirror can do without depends on where the copies are: checked
        // with the geometry.
        if (missing >= count) {
            return title + " needs at least one member";
        }
        break;
    }
    return {};
}

BuiltGeometry BuildGeometry(const ArrayOptions& options, const std::vector<std::string>& members,
                            const std::vector<std::uint64_t>& measuredSectors) {
    BuiltGeometry built;
    ArrayGeometry& g = built.geometry;
    g = options.shape;
    g.memberCount = static_cast<int>(members.size());
    // Relies on ResolveArrayOptions having left each list with one value or one per slot; with one
    // value, every slot gets it.
    const auto pick = [](const std::vector<std::uint64_t>& values, std::size_t slot) {
        return values.size() == 1 ? values.front() : values[slot];
    };
    // Every member's data start lies inside it; the data length every member has is that of
    // the member with the least data after its start.
    MemberMask absent = 0;
    // Starts at the largest size allowed and drops to the least data after the start on any
    // present member. ResolveArrayOptions guarantees at least one member is present, so the
    // minimum is always taken.
    std::uint64_t length = kLargestSectors;
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        const std::uint64_t start = pick(options.dataStarts, slot);
        if (members[slot].empty()) {
            absent |= MemberMask{1} << slot;
            continue;
        }
        // --member-sectors, when given, replaces the measured size for this check and for the
        // common length.
        const std::uint64_t size =
            options.memberSizes.empty() ? measuredSectors[slot] : pick(options.memberSizes, slot);
        // Refusing a start at or past the end keeps size - start positive. For example, size 1000
        // with start 63 leaves 937 sectors, while start 1000 is refused.
        if (start >= size) {
            built.error = MemberName(slot, members[slot]) + ": the data start, sector " +
                          std::to_string(start) + ", is at or past its end (" +
                          std::to_string(size) + " sectors)";
            return built;
        }
        length = std::min(length, size - start);
    }
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        MemberExtent& extent = g.members[slot];
        const bool present = !members[slot].empty();
        extent.dataStart = pick(options.dataStarts, slot);
        // The window's kinds read every member for the same length (up to the smallest
        // member, or --member-sectors); a span reads each member whole.
        extent.dataSectors = length;
        // A span reads each member from its own start to its own end rather than for the common
        // length. Its members are never absent, so measuredSectors is always used here.
        if (g.level == ArrayLevel::Linear) {
            extent.dataSectors = (options.memberSizes.empty() ? measuredSectors[slot]
                                                              : pick(options.memberSizes, slot)) -
                                 extent.dataStart;
        }
        // An absent slot has no measurement; it is given just room for its data start plus the
        // common length.
        extent.deviceSectors = present ? measuredSectors[slot] : extent.dataStart + length;
    }
    g.imageSectors = DerivedImageSectors(g);
    built.error = ValidateGeometry(g, absent);
    // A geometry can pass validation and still derive no image sectors when the common length
    // holds less than one row; that case is refused with its own line.
    if (built.error.empty() && g.imageSectors == 0) {
        built.error = "the members hold less than one row of " + std::to_string(g.blockSectors) +
                      "-sector blocks after the data start: nothing to read";
    }
    return built;
}

namespace {

// The help's examples: what each kind of array takes, the members in array order.
struct HelpExample {
    const char* kind;
    const char* options;
    const char* members;
};
constexpr HelpExample kHelpExamples[] = {
    {"RAID 5 (software):", "", "d1.img d2.img missing d4.img"},
    {"RAID 5 (hardware):", "--type hw --block-sectors 128", "d1 d2 d3"},
    {"RAID 5, delayed:", "--type hw --parity-delay 16", "d1 d2 d3 d4"},
    {"RAID 6:", "--level 6 --layout left-symmetric --block-sectors 1024 --data-start 2048",
     "d1 missing d3 missing d5 d6"},
    {"RAID 4:", "--level 4 --data-start 0", "d1 d2 d3"},
    {"RAID 0:", "--level 0 --type hw", "d1 d2"},
    {"RAID 1:", "--level 1 --data-start 2048", "missing d2"},
    {"RAID 10:", "--level 10 --layout n2 --block-sectors 1024 --data-start 262144", "d1 d2 d3 d4"},
    {"RAID 10, far:", "--level 10 --layout f2 --member-sectors 976510976 --data-start 2048",
     "d1 d2"},
    {"span:", "--level linear --data-start 0", "d1 d2 d3"},
    {"per-member start:", "--level 6 --data-start 2048,2048,264192,2048", "d1 d2 d3 d4"},
    {"md metadata:", "--from-md", "/dev/sdc3 /dev/sdb3 /dev/sdd3"},
};

// The words of text, an option kept together with its value ("--level 6").
std::vector<std::string> CommandUnits(const std::string& text) {
    // An option word absorbs the next word when that word is not an option, and only once, because
    // a unit already holding a space takes no more. For example "--type hw --block-sectors 128"
    // gives "--type hw" and "--block-sectors 128".
    std::vector<std::string> units;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!units.empty() && units.back().starts_with("-") &&
            units.back().find(' ') == std::string::npos && !word.starts_with("-"))
            units.back() += " " + word;
        else
            units.push_back(word);
    }
    return units;
}

// One example as the program's command line, folded at 98 columns under its command, never
// between an option and its value.
std::string ExampleLines(const HelpExample& example, HelpProgram program) {
    const bool linearize = program == HelpProgram::Linearize;
    // raid-linearize examples end their options with "-o a.img", raid-mount examples end with the
    // mount point. The members are split in a separate call, so the first member is never joined
    // to the last option.
    std::vector<std::string> units =
        CommandUnits(std::string(linearize ? "raid-linearize " : "raid-mount ") + example.options +
                     (linearize ? " -o a.img" : ""));
    for (const std::string& member : CommandUnits(example.members))
        units.push_back(member);
    if (!linearize)
        units.emplace_back("/mnt/view");
    // The kind is padded, or cut, to 22 columns, so the command starts at column 22; folded lines
    // are indented 24.
    std::string line = "  " + std::string(example.kind);
    line.resize(22, ' ');
    bool lineEmpty = true; // nothing of the command on this line yet
    std::string out;
    for (const std::string& unit : units) {
        // A fold happens only once the line holds part of the command, so a unit wider than the
        // line still lands on it instead of leaving an empty line.
        if (!lineEmpty && line.size() + 1 + unit.size() > 98) {
            out += line + "\n";
            line = std::string(24, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + unit;
        lineEmpty = false;
    }
    return out + line + "\n";
}

} // namespace

std::string ArrayOptionsHelp(HelpProgram program) {
    std::string examples = "\nExamples:\n";
    for (const HelpExample& example : kHelpExamples)
        examples += ExampleLines(example, program);
    // The option lines are fixed text; the examples built above are appended after them.
    return R"(Which array the members form:
  --level L             0, 1, 4, 5, 6, 10 or linear (a span: members one after the other);
                        default 5
  --type sw|hw          default sw. sw: left-symmetric, data start 63, block 128 sectors.
                        hw: left-asymmetric, data start 0, block --block-sectors (default 128)
  --layout NAME         RAID 5: left-asymmetric, right-asymmetric, left-symmetric,
                        right-symmetric, parity-first, parity-last (overrides the type's);
                        RAID 6: those, and left-asymmetric-6, right-asymmetric-6,
                        left-symmetric-6, right-symmetric-6, parity-first-6 (Q on the last
                        member); RAID 10: nK, fK or oK with K copies (near, far, offset;
                        default n2)
  --block-sectors N     stripe block (chunk) in 512-byte sectors, a multiple of 8
  --parity-delay D      RAID 5 and 6: parity stays on a member for D rows before it moves
  --data-start N[,N..]  first data sector of the members: one for all, or one per member in
                        member order; overrides the type's
  --member-sectors N[,N..]  use N sectors of each member (default: the smallest member's
                        size; a span: each member whole); far RAID 10 copies sit at whole
                        fractions of it
  --from-md             take all of the above from the members' Linux md superblocks (0.90,
                        1.0, 1.1, 1.2): members in any order, absent ones found by themselves;
                        whole disks are searched in their partitions too
  --leave-out MEMBER    read MEMBER (as given among the members) as absent and rebuild its
                        blocks from the others: a stale member, or one that fails (repeatable;
                        with --from-md its slot is found absent)
  --md-array UUID       with --from-md, the md array to read where the members hold several
                        (a NAS disk's system, swap and data arrays): by its set UUID, as
                        --from-md lists them when it stops with exit status 1
  MEMBER                a member disk or image, in array order; the word missing for an
                        absent one (RAID 4/5: one, RAID 6: two, RAID 1/10: while every block
                        keeps a copy); at most 32 members, absent ones counted
)" + examples;
}

} // namespace orvane::cli
