/*
 * Turns the argument list into LinearizeOptions, or into a help, version or error result. One pass
 * collects members and the raw strings of the valued options. After the loop each value is checked
 * in a fixed order: level, type defaults, then the --layout and --data-start overrides, block,
 * sizes, fragment bytes. Last come the output, the spill combinations and the member counts. The
 * type defaults are set before the overrides, so the position of an option on the command line
 * never matters. UsageText states the same defaults and limits for the user.
 */
#include "LinearizeOptions.h"

#include <charconv>

namespace orvane::linearize {

namespace {

// 16384 sectors of 512 bytes each are 8 MiB.
constexpr std::uint32_t kMaxBlockSectors = 16384; // 8 MiB blocks
// Member sizes and sector numbers up to 2^48 sectors (128 PiB): 31 data members of that many
// bytes still fit a signed 64-bit byte count.
constexpr std::uint64_t kMaxSectors = std::uint64_t{1} << 48;
// Keeps the free-space floor (fragment size rounded up to whole MiB, plus 23 MiB) in range.
constexpr std::uint64_t kMaxFragmentBytes = std::uint64_t{1} << 60;

// from_chars accepts decimal digits only: no sign, spaces, prefix or suffix. Every character must
// be consumed, and overflow is an error, so "12k", "+5" and 2^64 are all rejected.
std::optional<std::uint64_t> ParseCount(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Exact lower-case names only; anything else is reported with the accepted list.
std::optional<ParityLayout> ParseLayout(const std::string& name) {
    if (name == "left-asymmetric") {
        return ParityLayout::LeftAsymmetric;
    }
    if (name == "left-symmetric") {
        return ParityLayout::LeftSymmetric;
    }
    if (name == "right-asymmetric") {
        return ParityLayout::RightAsymmetric;
    }
    if (name == "right-symmetric") {
        return ParityLayout::RightSymmetric;
    }
    return std::nullopt;
}

// Every error result goes through here; its text is shown by LinearizeMain with a pointer to
// --help.
ParsedCommandLine Wrong(std::string error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Error;
    parsed.error = std::move(error);
    return parsed;
}

} // namespace

// Returns the first empty slot, or -1 when every member is given; parsing allows at most one empty
// slot.
int LinearizeOptions::MissingSlot() const {
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        if (members[slot].empty()) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    LinearizeOptions options;
    std::optional<std::string> type, layout, blockSectors, dataStart, memberSectors, fragmentBytes,
        level;
    bool outputGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Positional arguments are: anything after "--", a lone "-", an empty argument, or a word
        // not starting with '-'. Before "--" the word missing becomes an empty slot; after it,
        // missing is a file of that name. An empty argument is also stored as an empty slot.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.members.push_back(arg == "missing" && !optionsEnded ? "" : arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help and version return at once, so nothing after them is checked.
        if (arg == "--help" || arg == "-h") {
            ParsedCommandLine parsed;
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            ParsedCommandLine parsed;
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        }
        if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
            continue;
        }
        // Options with a value: "--name value", "--name=value", "-o value".
        std::string value;
        bool hasValue = false;
        // Only long options are split at '=': "--level=0" gives "--level" and "0". "-o=x" stays
        // whole and is unknown. --quiet is matched before this step, so "--quiet=1" ends as
        // "unknown option --quiet".
        if (const auto equals = arg.find('=');
            arg.starts_with("--") && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
            hasValue = true;
        }
        static const char* const kValued[] = {"--level",          "--type",
                                              "--layout",         "--block-sectors",
                                              "--data-start",     "--member-sectors",
                                              "--fragment-bytes", "--bad-sectors",
                                              "--spill",          "-o",
                                              "--output"};
        bool known = false;
        for (const char* name : kValued) {
            known = known || arg == name;
        }
        if (!known) {
            return Wrong("unknown option " + arg);
        }
        // The next argument is taken as the value even if it starts with '-': "-o -" gets "-", and
        // "--spill --quiet" gets "--quiet".
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                return Wrong(arg + " needs a value");
            }
            value = args[++i];
        }
        // A repeated valued option keeps its last value, except --spill, which collects folders in
        // order, and -o, which is refused the second time.
        if (arg == "--level") {
            level = value;
        } else if (arg == "--type") {
            type = value;
        } else if (arg == "--layout") {
            layout = value;
        } else if (arg == "--block-sectors") {
            blockSectors = value;
        } else if (arg == "--data-start") {
            dataStart = value;
        } else if (arg == "--member-sectors") {
            memberSectors = value;
        } else if (arg == "--fragment-bytes") {
            fragmentBytes = value;
        } else if (arg == "--bad-sectors") {
            if (value.empty()) {
                return Wrong("--bad-sectors needs a file name");
            }
            options.badSectorsPath = value;
        } else if (arg == "--spill") {
            if (value.empty()) {
                return Wrong("--spill needs a folder name");
            }
            options.spillFolders.push_back(value);
        } else {
            if (outputGiven) {
                return Wrong("-o given twice");
            }
            if (value.empty()) {
                return Wrong("-o needs a file name");
            }
            options.outputPath = value;
            outputGiven = true;
        }
    }

    // Compared as text, so "05" or " 5" is rejected.
    if (level && *level != "0" && *level != "5") {
        return Wrong("--level must be 0 or 5, not '" + *level + "'");
    }
    // Level 5, given or defaulted, is stored as raidLevel 1.
    options.raidLevel = level && *level == "0" ? 0 : 1;
    if (type && *type != "sw" && *type != "hw") {
        return Wrong("--type must be sw or hw, not '" + *type + "'");
    }
    // A software array: left-symmetric from sector 63; a hardware array: left-asymmetric
    // from sector 0. Both default to 128-sector blocks.
    const bool hardware = type && *type == "hw";
    // Kind 1 means hardware; LayoutForKind supplies that kind's default layout before --layout may
    // replace it.
    options.layoutKind = hardware ? 1 : 0;
    options.layout = LayoutForKind(options.layoutKind);
    options.dataStartSector = hardware ? 0 : 63;
    if (layout) {
        const auto parsed = ParseLayout(*layout);
        if (!parsed) {
            return Wrong("--layout must be left-asymmetric, left-symmetric, right-asymmetric "
                         "or right-symmetric, not '" +
                         *layout + "'");
        }
        options.layout = *parsed;
    }
    if (blockSectors) {
        const auto n = ParseCount(*blockSectors);
        // From 8 to 16384 in steps of 8: 64 passes, while 100 and 0 fail.
        if (!n || *n == 0 || *n % 8 != 0 || *n > kMaxBlockSectors) {
            return Wrong("--block-sectors must be a multiple of 8 from 8 to " +
                         std::to_string(kMaxBlockSectors) + ", not '" + *blockSectors + "'");
        }
        options.blockSectors = static_cast<std::uint32_t>(*n);
    }
    if (dataStart) {
        const auto n = ParseCount(*dataStart);
        // The data start must be below 2^48; member sectors may be exactly 2^48.
        if (!n || *n >= kMaxSectors) {
            return Wrong("--data-start must be a sector number below 2^48, not '" + *dataStart +
                         "'");
        }
        options.dataStartSector = *n;
    }
    if (memberSectors) {
        const auto n = ParseCount(*memberSectors);
        if (!n || *n == 0 || *n > kMaxSectors) {
            return Wrong("--member-sectors must be a positive number of sectors up to 2^48 "
                         "(128 PiB), not '" +
                         *memberSectors + "'");
        }
        options.memberSectors = static_cast<std::int64_t>(*n);
    }
    if (fragmentBytes) {
        const auto n = ParseCount(*fragmentBytes);
        // 0 is accepted here and means one file; the upper limit keeps the free-space floor
        // computation in range.
        if (!n || *n > kMaxFragmentBytes) {
            return Wrong("--fragment-bytes must be a number of bytes (0 for one file), not '" +
                         *fragmentBytes + "'");
        }
        options.fragmentBytes = static_cast<std::int64_t>(*n);
    }

    // Checked after the values, so a bad value is reported before a missing -o.
    if (!outputGiven) {
        return Wrong("no output: give -o OUTPUT (or -o - for standard output)");
    }
    // Standard output is never split, and neither is one file, so spill folders would never be
    // used in either case.
    if (!options.spillFolders.empty() && options.ToStandardOutput()) {
        return Wrong("--spill has no use with -o - (standard output is one stream)");
    }
    if (!options.spillFolders.empty() && options.fragmentBytes == 0) {
        return Wrong("--spill has no use with --fragment-bytes 0 (one file)");
    }
    // Empty slots are counted here; the level then decides how many are allowed.
    const int count = static_cast<int>(options.members.size());
    int missing = 0;
    for (const std::string& member : options.members) {
        missing += member.empty() ? 1 : 0;
    }
    // RAID 0 has nothing to rebuild from, so every slot must be given. RAID 5 rebuilds at most one
    // slot and needs at least three members.
    if (options.raidLevel == 0) {
        if (missing > 0) {
            return Wrong("RAID 0 has no parity: every member must be given, 'missing' is not "
                         "allowed");
        }
        if (count < 2 || count > kMaxMembers) {
            return Wrong("RAID 0 takes 2 to 32 members, not " + std::to_string(count));
        }
    } else {
        if (count < 3 || count > kMaxMembers) {
            return Wrong("RAID 5 takes 3 to 32 members, not " + std::to_string(count));
        }
        if (missing > 1) {
            return Wrong("RAID 5 can rebuild only one missing member, not " +
                         std::to_string(missing));
        }
    }
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    parsed.options = std::move(options);
    return parsed;
}

// The defaults and limits in this text repeat those enforced in ParseCommandLine and RunLinearize,
// so changing one needs the other.
std::string UsageText() {
    return R"(Usage: raid-linearize [options] -o OUTPUT MEMBER...
Writes the volume of a striped array (RAID 0 or RAID 5) as one linear image: data blocks in
logical order, parity skipped, a missing RAID 5 member rebuilt by XOR. Members are only read.

  MEMBER                a member disk or image, in array order; the word missing for the one
                        absent RAID 5 member
  --level 0|5           default 5
  --type sw|hw          default sw. sw: left-symmetric, data start 63, block 128 sectors.
                        hw: left-asymmetric, data start 0, block --block-sectors (default 128)
  --layout NAME         left-asymmetric, left-symmetric, right-asymmetric or right-symmetric;
                        overrides the type's
  --block-sectors N     stripe block in 512-byte sectors, a multiple of 8
  --data-start N        first data sector on every member; overrides the type's
  --member-sectors N    use N sectors of each member (default: the smallest member's size)
  --fragment-bytes N    default 688128000; 0 writes one file. The image goes to OUTPUT, then
                        to OUTPUT's name with its last extension replaced by .001, .002, ...,
                        .999, .1000, ... (a.img: a.001; a: a.001), switching files only
                        between stripe rows. A fragment is started only where N rounded up to
                        whole MiB plus 23 MiB is free (680 MiB for the default), or N plus one
                        row where that is more; one file needs room for the whole image
  --spill DIR           when the destination is short of room for the next fragment, go on in
                        DIR; repeatable, used in the order given. Without one (or when all are
                        used up) the program stops there, the fragments written complete, and
                        names the fragment that would have come next
  -o OUTPUT             the image; -o - writes one stream to standard output (no fragments);
                        an existing device or pipe is written as one stream too. Files are
                        created readable by their owner only (0600); a symbolic link at
                        OUTPUT, a fragment or the list is refused, never followed
  --bad-sectors FILE    write the lost ranges (image sectors), one "start count" line each
  --quiet               no progress display and no summary
  --help, --version

Exit status: 0 everything read; 3 finished, but sectors were lost (written as zeros and
listed); 1 wrong command line; 2 could not go on (a member cannot be used, the output is
refused, cannot be written or has no room left, or the walk was stopped by a signal): what
was written is kept.
)";
}

} // namespace orvane::linearize
