/*
 * Turns the raid-linearize argument list into a LinearizeOptions to run with, or into a help,
 * version or error result, and supplies the usage text. ParseCommandLine first lets the shared cli
 * code read the command line and claim the array options, then records the program's own options,
 * then applies rules that span several options: member leave-outs and array resolution, the
 * fragment size bound, the refusals that --check-only brings, and the needs of an image run. Every
 * refusal returns at once through Wrong, so only the first rule that fails is reported.
 */
#include "LinearizeOptions.h"

#include <utility>

namespace orvane::linearize {

namespace {

// Keeps the free-space floor (fragment size rounded up to whole MiB, plus 23 MiB) in range.
constexpr std::uint64_t kMaxFragmentBytes = std::uint64_t{1} << 60;
// Upper bound for --retry-passes; larger values are refused, which also keeps the later cast to
// int in range.
constexpr std::uint64_t kMaxRetryPasses = 100;
// Upper bound for --retry-time in seconds; 1'000'000'000 fits the int64_t it is stored in.
constexpr std::uint64_t kMaxRetrySeconds = 1'000'000'000;

// Builds an Error result that carries only the message; its options stay default-constructed and
// are not meant to be used.
ParsedCommandLine Wrong(std::string error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Error;
    parsed.error = std::move(error);
    return parsed;
}

} // namespace

// Returns the index of the first member with an empty name, which is how ParseCommandLine stores a
// "missing" operand, or -1 when every member is named; for members {"a", "", "b"} it returns 1.
int LinearizeOptions::MissingSlot() const {
    for (std::size_t slot = 0; slot < members.size(); ++slot) {
        if (members[slot].empty()) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // Built once on first call: the shared array options followed by this program's own; the third
    // field is true exactly for the options whose value is read below, and false for the flags.
    static const std::vector<cli::OptionSpec> specs = [] {
        std::vector<cli::OptionSpec> all = cli::ArrayOptionSpecs();
        all.insert(all.end(), {{"output", 'o', true},
                               {"fragment-bytes", '\0', true},
                               {"spill", '\0', true},
                               {"bad-sectors", '\0', true},
                               {"retry-passes", '\0', true},
                               {"retry-time", '\0', true},
                               {"map", '\0', true},
                               {"resume", '\0', false},
                               {"check-only", '\0', false},
                               {"inconsistent-map", '\0', true},
                               {"json", '\0', false},
                               {"quiet", 'q', false}});
        return all;
    }();
    const cli::CommandLine line = cli::ReadCommandLine(specs, args);
    // Help and version are answered before any parse error is looked at, so an error elsewhere on
    // the same line does not block --help.
    if (line.help || line.version) {
        ParsedCommandLine parsed;
        parsed.action =
            line.help ? ParsedCommandLine::Action::Help : ParsedCommandLine::Action::Version;
        return parsed;
    }
    if (!line.error.empty()) {
        return Wrong(line.error);
    }

    LinearizeOptions options;
    for (const cli::Operand& operand : line.operands) {
        // "missing" names an absent member, unless it comes after "--" (a file of that name).
        options.members.push_back(
            operand.text == "missing" && !operand.afterOptionsEnd ? "" : operand.text);
    }
    // Kept as raw text until after the array options are resolved; whether it is set also records
    // that the option was given, which --check-only refuses.
    std::optional<std::string> fragmentBytes;
    // Tracks -o separately from outputPath so that a second -o is refused and an image run without
    // -o can be reported.
    bool outputGiven = false;
    for (const cli::FoundOption& found : line.options) {
        const std::string& value = found.value;
        // Array options go to the shared helper first; when it claims an option, nothing below
        // looks at it.
        if (cli::SetArrayOption(options.array, found)) {
            continue;
        }
        if (found.Is("quiet")) {
            options.quiet = true;
        } else if (found.Is("resume")) {
            options.resume = true;
        } else if (found.Is("check-only")) {
            options.checkOnly = true;
        } else if (found.Is("json")) {
            options.json = true;
        } else if (found.Is("inconsistent-map")) {
            if (value.empty()) {
                return Wrong("--inconsistent-map needs a file name");
            }
            options.inconsistentMapPath = value;
        } else if (found.Is("fragment-bytes")) {
            fragmentBytes = value;
        } else if (found.Is("bad-sectors")) {
            if (value.empty()) {
                return Wrong("--bad-sectors needs a file name");
            }
            options.badSectorsPath = value;
        } else if (found.Is("retry-passes")) {
            // ParseCount yields no value for text it cannot read; "abc" or 101 both end in the
            // same message, which names the range and the text given.
            const auto n = cli::ParseCount(value);
            if (!n || *n > kMaxRetryPasses) {
                return Wrong("--retry-passes must be a number from 0 to " +
                             std::to_string(kMaxRetryPasses) + ", not '" + value + "'");
            }
            options.retryPasses = static_cast<int>(*n);
        } else if (found.Is("retry-time")) {
            const auto n = cli::ParseCount(value);
            if (!n || *n > kMaxRetrySeconds) {
                return Wrong("--retry-time must be a number of seconds from 0 to " +
                             std::to_string(kMaxRetrySeconds) + ", not '" + value + "'");
            }
            options.retrySeconds = static_cast<std::int64_t>(*n);
        } else if (found.Is("map")) {
            if (value.empty()) {
                return Wrong("--map needs a file name");
            }
            options.mapPath = value;
        } else if (found.Is("spill")) {
            if (value.empty()) {
                return Wrong("--spill needs a folder name");
            }
            // Repeatable: folders are appended in command-line order, the order the usage text
            // says they are used in.
            options.spillFolders.push_back(value);
        } else if (found.Is("output")) {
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

    // Either shared step reports failure as a non-empty message; the first such message ends
    // parsing.
    if (const std::string error = cli::LeaveOutMembers(options.array, options.members);
        !error.empty())
        return Wrong(error);
    if (const std::string error = cli::ResolveArrayOptions(options.array, options.members);
        !error.empty()) {
        return Wrong(error);
    }
    // The bound is checked here, after the array checks, so an array error is reported before a
    // bad fragment size; 0 passes and, as the message says, means one file.
    if (fragmentBytes) {
        const auto n = cli::ParseCount(*fragmentBytes);
        if (!n || *n > kMaxFragmentBytes) {
            return Wrong("--fragment-bytes must be a number of bytes (0 for one file), not '" +
                         *fragmentBytes + "'");
        }
        options.fragmentBytes = static_cast<std::int64_t>(*n);
    }

    // A check run returns early with Run, so none of the image-run rules below apply to it,
    // including the --retry-time 0 adjustment.
    if (options.checkOnly) {
        // The check writes no image: what only an image is for is refused, not ignored.
        const std::pair<bool, const char*> imageOnly[] = {
            {outputGiven, "-o"},
            {!options.mapPath.empty(), "--map"},
            {options.resume, "--resume"},
            {!options.spillFolders.empty(), "--spill"},
            {!options.badSectorsPath.empty(), "--bad-sectors"},
            {fragmentBytes.has_value(), "--fragment-bytes"}};
        for (const auto& [given, name] : imageOnly) {
            if (given) {
                return Wrong(std::string(name) +
                             " has no use with --check-only (no image is written)");
            }
        }
        // --leave-out is tested on its own because it is kept inside options.array, not in the
        // list above.
        if (options.array.leaveOut.size() > 0) {
            return Wrong("--leave-out has no use with --check-only (the check reads every member)");
        }
        ParsedCommandLine parsed;
        parsed.action = ParsedCommandLine::Action::Run;
        parsed.options = std::move(options);
        return parsed;
    }
    // Reached only without --check-only, so these two check-only options are refused here whenever
    // they were given.
    if (!options.inconsistentMapPath.empty()) {
        return Wrong("--inconsistent-map needs --check-only");
    }
    if (options.json) {
        return Wrong("--json needs --check-only");
    }
    // For example --retry-passes 5 --retry-time 0 ends with retryPasses 0; it runs before the
    // output checks but cannot itself cause a refusal.
    if (options.retrySeconds == 0) {
        options.retryPasses = 0; // no time for retries: no retry pass at all
    }
    // -o is required for an image run; a check run never reaches this test and must not give -o.
    if (!outputGiven) {
        return Wrong("no output: give -o OUTPUT (or -o - for standard output)");
    }
    // Spill folders only make sense for a fragmented file output; a stream to standard output
    // cannot move to another folder.
    if (!options.spillFolders.empty() && options.ToStandardOutput()) {
        return Wrong("--spill has no use with -o - (standard output is one stream)");
    }
    // --resume must name the map of the job it continues, so a map path is required.
    if (options.resume && options.mapPath.empty()) {
        return Wrong("--resume needs --map FILE, the map of the job to go on with");
    }
    // A stream already sent to standard output cannot be reopened to continue, so a map for it is
    // refused.
    if (!options.mapPath.empty() && options.ToStandardOutput()) {
        return Wrong("--map has no use with -o - (a stream cannot be gone on with)");
    }
    // With --fragment-bytes 0 the image is one file, so there is no later fragment that could move
    // to a spill folder.
    if (!options.spillFolders.empty() && options.fragmentBytes == 0) {
        return Wrong("--spill has no use with --fragment-bytes 0 (one file)");
    }
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Run;
    parsed.options = std::move(options);
    return parsed;
}

// Fixed text around the shared array-option help; the exit statuses it lists match the values of
// ExitStatus.
std::string UsageText() {
    return R"(Usage: raid-linearize [options] -o OUTPUT MEMBER...
Writes the volume of an array (RAID 0, 1, 4, 5, 6, 10 or a span) as one linear image: data
blocks in logical order, parity skipped, absent members and unreadable sectors rebuilt where
the array allows, the rest written as zeros and listed. Members are only read.

)" + cli::ArrayOptionsHelp() +
           R"(
Where the image goes:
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
  --retry-passes N      after the walk, read the lost sectors again up to N times (default
                        1; 0: none), one logical block at a time (O_DIRECT on a disk), and
                        write those that come back into their place (the fragments, or a
                        disk given as OUTPUT); not with -o -, a pipe or a character device
  --retry-time SECONDS  time the retry pass may spend on one member's failed reads, over all
                        passes (default 300; 0: no retry pass). After a failed read it skips
                        ahead (further with each failure in a row) and reads the skipped
                        sectors last; what is not retried in time stays lost and listed, and
                        in the map, where --resume retries it
  --map FILE            keep a map of the image in GNU ddrescue's mapfile format (image
                        bytes: "+" written, "-" lost, "?" not walked yet), replaced whole at
                        least every 30 s, at every new fragment and at the end, and never
                        ahead of what is on the disk. Its "#" lines name the job: the array's
                        geometry, the members (size, the disk's serial where the kernel
                        gives one, and places where their sectors differ), the fragments
                        (file, size, time and a hash of their first and last MiB), the
                        --spill folders
  --resume              go on with the job of --map FILE after a stop, a failure or a kill:
                        give the same command line (more --spill folders may follow). The
                        map must match the array, the members and the fragments; what it
                        calls written is kept, what came after is written again. A map that
                        does not match (another file or other bytes at a fragment's name,
                        members swapped or that cannot be told apart, a map of an earlier
                        version) is refused and nothing is changed
  --check-only          write no image: read every member and check the parity of every row
                        (RAID 4, 5, 6; no member absent), then name the rows that disagree
                        and, for RAID 6, the member one alone explains. Exit status 0 every
                        row agrees, 3 some disagree, 2 could not go on
  --inconsistent-map FILE  with --check-only: the rows that disagree as a GNU ddrescue
                        mapfile of image bytes ("-" every data block of such a row, "+" the
                        rest)
  --json                with --check-only: the summary as one JSON object on standard output
                        (counts, the image sectors that disagree, per member the rows it
                        alone explains and whether it looks stale)
  --quiet               no progress display and no summary
  --help, --version

Failing members: a span a member cannot deliver is rebuilt at once from the other members
where the array allows, without asking the failing member again; what cannot be rebuilt is
written as zeros and read again in the retry pass. A member is taken as gone when a read
answers "No such device" (ENODEV or ENXIO), when its disk has left /sys/block, or when its
failed reads cover more than 64 MiB with no good read between them. The walk then goes on
without it where the array can still be rebuilt (RAID 5 and 4 with no other member absent,
RAID 6 with at most one other, mirrors with a copy left), rebuilding every later block of
it, with a warning naming it; otherwise it stops with exit status 2, naming the member and
how far the image got.

Exit status: 0 everything read or rebuilt; 3 finished, but sectors were lost (written as zeros and
listed); 1 wrong command line; 2 could not go on (a member cannot be used, the output is
refused, cannot be written or has no room left, or the walk was stopped by a signal): what
was written is kept.
)";
}

} // namespace orvane::linearize
