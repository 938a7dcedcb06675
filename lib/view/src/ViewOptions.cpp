#include "orvane/view/ViewOptions.h"

#include <charconv>

namespace orvane::view {

namespace {

// Beyond this the cache would be most of a large machine's memory for little gain.
constexpr std::uint64_t kLargestCacheMib = 1 << 20;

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
    ViewOptions options;
    std::vector<std::string> plain;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            plain.push_back(arg == "missing" && !optionsEnded ? "" : arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            return Only(ParsedViewLine::Action::Help);
        } else if (arg == "--version") {
            return Only(ParsedViewLine::Action::Version);
        } else if (arg == "--lost-as-zeros") {
            options.lostAsZeros = true;
        } else if (arg == "--background") {
            options.background = true;
        } else if (arg == "--attach") {
            options.attach = true;
        } else if (cli::IsArrayFlag(arg)) {
            cli::SetArrayOption(options.array, arg, {});
        } else {
            // Options with a value: "--name value" or "--name=value".
            std::string value;
            bool hasValue = false;
            if (const auto equals = arg.find('=');
                arg.starts_with("--") && equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg.resize(equals);
                hasValue = true;
            }
            if (!cli::TakesArrayValue(arg) && arg != "--map" && arg != "--cache-mib")
                return Wrong("unknown option " + arg);
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return Wrong(arg + " needs a value");
                value = args[++i];
            }
            if (cli::TakesArrayValue(arg)) {
                cli::SetArrayOption(options.array, arg, value);
            } else if (arg == "--map") {
                if (value.empty())
                    return Wrong("--map needs a file name");
                options.mapPath = value;
            } else {
                std::uint64_t mib = 0;
                const char* end = value.data() + value.size();
                const auto [stop, error] = std::from_chars(value.data(), end, mib);
                if (value.empty() || error != std::errc() || stop != end || mib == 0 ||
                    mib > kLargestCacheMib)
                    return Wrong("--cache-mib must be a number of MiB from 1 to " +
                                 std::to_string(kLargestCacheMib) + ", not '" + value + "'");
                options.cacheMib = mib;
            }
        }
    }
    if (plain.size() < 2)
        return Wrong("give the members and then the mount point");
    if (plain.back().empty())
        return Wrong("the mount point is missing: the last argument is the folder to mount on");
    options.mountPoint = plain.back();
    plain.pop_back();
    options.members = std::move(plain);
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
