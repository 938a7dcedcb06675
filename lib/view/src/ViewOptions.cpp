/*
 * Turns the mount command's arguments into options for running the view, or into a help, version
 * or error result. Options are read by the shared command-line reader, array options are handed to
 * the shared setters first, and the last plain argument becomes the mount point. The members are
 * then checked and resolved against the array options.
 */
#include "orvane/view/ViewOptions.h"

namespace orvane::view {

namespace {

// Beyond this the cache would be most of a large machine's memory for little gain.
constexpr std::uint64_t kLargestCacheMib = 1 << 20;

// Builds an error result: the action stays at its default and only the message is set.
ParsedViewLine Wrong(std::string error) {
    ParsedViewLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

ParsedViewLine Only(ParsedViewLine::Action action) {
    ParsedViewLine parsed;
    parsed.action = action;
    return parsed;
}

} // namespace

ParsedViewLine ParseViewLine(const std::vector<std::string>& args) {
    // The option table is built once, on first use, from the shared array options plus this
    // command's own.
    static const std::vector<cli::OptionSpec> specs = [] {
        std::vector<cli::OptionSpec> all = cli::ArrayOptionSpecs();
        all.insert(all.end(), {{"map", '\0', true},
                               {"cache-mib", '\0', true},
                               {"lost-as-zeros", '\0', false},
                               {"background", '\0', false},
                               {"attach", '\0', false}});
        return all;
    }();
    const cli::CommandLine line = cli::ReadCommandLine(specs, args);
    // Help wins over version, and both win over a command-line error.
    if (line.help) {
        return Only(ParsedViewLine::Action::Help);
    }
    if (line.version) {
        return Only(ParsedViewLine::Action::Version);
    }
    if (!line.error.empty()) {
        return Wrong(line.error);
    }
    ViewOptions options;
    std::vector<std::string> plain;
    for (const cli::Operand& operand : line.operands) {
        // The word "missing" stands for an absent member and becomes an empty slot. After the
        // options' end it is kept literally, as a file name.
        plain.push_back(operand.text == "missing" && !operand.afterOptionsEnd ? "" : operand.text);
    }
    for (const cli::FoundOption& found : line.options) {
        const std::string& value = found.value;
        // Array options are consumed first, so only this command's own options reach the chain
        // below.
        if (cli::SetArrayOption(options.array, found)) {
            continue;
        }
        if (found.Is("lost-as-zeros")) {
            options.lostAsZeros = true;
        } else if (found.Is("background")) {
            options.background = true;
        } else if (found.Is("attach")) {
            options.attach = true;
        } else if (found.Is("map")) {
            if (value.empty())
                return Wrong("--map needs a file name");
            options.mapPath = value;
        } else if (found.Is("cache-mib")) {
            // A value that does not parse counts as 0, so "abc" and "0" are both rejected. 1048576
            // is accepted, and 1048577 is rejected.
            const std::uint64_t mib = cli::ParseCount(value).value_or(0);
            if (mib == 0 || mib > kLargestCacheMib)
                return Wrong("--cache-mib must be a number of MiB from 1 to " +
                             std::to_string(kLargestCacheMib) + ", not '" + value + "'");
            options.cacheMib = mib;
        }
    }
    // At least one member and the mount point are needed, so one plain argument is not enough.
    if (plain.size() < 2)
        return Wrong("give the members and then the mount point");
    // An empty last argument comes from "missing" given in the mount point's place.
    if (plain.back().empty())
        return Wrong("the mount point is missing: the last argument is the folder to mount on");
    options.mountPoint = plain.back();
    plain.pop_back();
    options.members = std::move(plain);
    // Members are left out before the array options are resolved against the list that remains.
    if (const std::string error = cli::LeaveOutMembers(options.array, options.members);
        !error.empty())
        return Wrong(error);
    if (const std::string error = cli::ResolveArrayOptions(options.array, options.members);
        !error.empty())
        return Wrong(error);
    ParsedViewLine parsed;
    parsed.action = ParsedViewLine::Action::Run;
    parsed.options = std::move(options);
    return parsed;
}

std::string ViewUsageText() {
    // The option help shared with other commands is spliced between the two halves of the text.
    return R"(Usage: raid-mount [options] MEMBER... MOUNTPOINT
Serves the volume of an array (RAID 0, 1, 4, 5, 6, 10 or a span) read-only at
MOUNTPOINT/volume.img, and each partition of an MBR or GPT table on it as MOUNTPOINT/partN.img
(numbered as Linux numbers them). Absent members and unreadable sectors are rebuilt where the
array allows: a block a member cannot read is rebuilt at once from the others, and only what
nothing can rebuild is read from that member sector by sector. A member whose failed reads take
30 s in all with no good read in between counts as gone and is not read any more. Members are
only read. Runs until Ctrl-C or "fusermount3 -u MOUNTPOINT".

)" + cli::ArrayOptionsHelp(cli::HelpProgram::Mount) +
           R"(
How it is served:
  --lost-as-zeros       a sector that cannot be rebuilt reads as zeros; without it, reading it
                        fails with an I/O error (exact to the 512-byte sector)
  --map FILE            keep the lost ranges in FILE (GNU ddrescue mapfile: "-" bad, "?" not
                        known to be lost), rewritten as they are found and at unmount
  --cache-mib N         memory for assembled rows, default 256
  --background          detach once mounted (fusermount3 -u MOUNTPOINT ends it)
  --attach              (root) attach volume.img to a read-only loop device with partition
                        scanning (/dev/loopNpK), detached at unmount
  --help, --version

While the view is in use (a loop device attached, a file open, a file system mounted from it)
the unmount is refused and what holds it is named; the view goes on serving.

Exit status: 0 unmounted cleanly; 1 wrong command line; 2 cannot read the members or mount.
)";
}

} // namespace orvane::view
