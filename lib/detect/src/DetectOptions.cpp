#include "orvane/detect/DetectOptions.h"

#include "orvane/cli/ArrayOptions.h"

#include <charconv>

namespace orvane::detect {

namespace {

std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

ParsedDetectLine Wrong(std::string error) {
    ParsedDetectLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

} // namespace

ParsedDetectLine ParseDetectLine(const std::vector<std::string>& args) {
    DetectOptions options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.members.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            ParsedDetectLine parsed;
            parsed.action = ParsedDetectLine::Action::Help;
            return parsed;
        }
        if (arg == "--json") {
            options.json = true;
            continue;
        }
        std::string value;
        if (const auto equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        } else if (arg == "--level" || arg == "--members-expected") {
            if (i + 1 >= args.size()) {
                return Wrong(arg + " needs a value");
            }
            value = args[++i];
        } else {
            return Wrong("unknown option " + arg);
        }
        if (arg == "--level") {
            const auto level = ParseInt(value);
            if (!level ||
                (*level != 0 && *level != 1 && *level != 5 && *level != 6 && *level != 10)) {
                return Wrong("--level must be 0, 1, 5, 6 or 10, not '" + value + "'");
            }
            options.level = *level;
        } else if (arg == "--members-expected") {
            const auto count = ParseInt(value);
            if (!count || *count < 2 || *count > cli::kMostMembers) {
                return Wrong("--members-expected must be a count from 2 to " +
                             std::to_string(cli::kMostMembers) + ", not '" + value + "'");
            }
            options.membersExpected = *count;
        } else {
            return Wrong("unknown option " + arg);
        }
    }
    if (options.members.size() < 2) {
        return Wrong("give at least two members");
    }
    if (std::string problem = cli::MemberCountProblem(options.members.size()); !problem.empty()) {
        return Wrong(std::move(problem));
    }
    ParsedDetectLine parsed;
    parsed.action = ParsedDetectLine::Action::Run;
    parsed.options = std::move(options);
    return parsed;
}

std::string DetectUsageText() {
    return R"(Usage: raid-detect [--json] [--level 0|1|5|6|10] [--members-expected N] MEMBER...
Finds the geometry of a striped array from its members, given in any order: level, layout,
block size, data start and member order, with the evidence for each candidate and the
raid-linearize command line that writes its volume. Members are only read, at most 256 MiB
of each.

  MEMBER                 a member disk or image, in any order; at most 32 members
  --json                 print one JSON object instead of text
  --level 0|1|5|6|10     consider only this level
  --members-expected N   the array had N members, at most 32 (one RAID 5 member or two
                         RAID 6 members may be absent)

Exit status: 0 found, 4 undetermined (candidates listed), 1 usage, 2 a member cannot be read.
)";
}

} // namespace orvane::detect
