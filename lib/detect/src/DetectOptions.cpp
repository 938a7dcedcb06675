/*
 * Turns the raid-detect argument list into a ParsedDetectLine. A help or version request is
 * answered first, then any error from the command-line reader. After that, each operand becomes a
 * member and each recognized option fills DetectOptions, with range checks on --level and
 * --members-expected. Any failure returns a result that carries only an error text, and success
 * sets the Run action. DetectUsageText supplies the help text that matches these options.
 */
#include "orvane/detect/DetectOptions.h"

#include "orvane/cli/ArrayOptions.h"
#include "orvane/cli/CommandLine.h"

namespace orvane::detect {

namespace {

// Only the error field is set; the action stays at whatever ParsedDetectLine defaults to.
ParsedDetectLine Wrong(std::string error) {
    ParsedDetectLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

} // namespace

ParsedDetectLine ParseDetectLine(const std::vector<std::string>& args) {
    // The table is built once. Only json is given false in the third field, and it is also the
    // only option whose value is never read below.
    static const std::vector<cli::OptionSpec> specs = {
        {"json", '\0', false}, {"level", '\0', true}, {"members-expected", '\0', true}};
    const cli::CommandLine line = cli::ReadCommandLine(specs, args);
    // Help and version come before reader errors and member checks, so "raid-detect --help" with
    // no members still gives the Help action.
    if (line.help || line.version) {
        ParsedDetectLine parsed;
        parsed.action =
            line.help ? ParsedDetectLine::Action::Help : ParsedDetectLine::Action::Version;
        return parsed;
    }
    if (!line.error.empty()) {
        return Wrong(line.error);
    }
    DetectOptions options;
    for (const cli::Operand& operand : line.operands) {
        options.members.push_back(operand.text);
    }
    for (const cli::FoundOption& found : line.options) {
        const std::string& value = found.value;
        if (found.Is("json")) {
            options.json = true;
        } else if (found.Is("level")) {
            const auto level = cli::ParseCount(value);
            // A value that is not a number and a number outside the five listed levels get the
            // same message; for example, "--level 4" fails here.
            if (!level ||
                (*level != 0 && *level != 1 && *level != 5 && *level != 6 && *level != 10)) {
                return Wrong("--level must be 0, 1, 5, 6 or 10, not '" + value + "'");
            }
            options.level = static_cast<int>(*level);
        } else if (found.Is("members-expected")) {
            const auto count = cli::ParseCount(value);
            // The accepted range is 2 through cli::kMostMembers inclusive, so "--members-expected
            // 1" and any value above that limit are rejected.
            if (!count || *count < 2 || *count > static_cast<std::uint64_t>(cli::kMostMembers)) {
                return Wrong("--members-expected must be a count from 2 to " +
                             std::to_string(cli::kMostMembers) + ", not '" + value + "'");
            }
            options.membersExpected = static_cast<int>(*count);
        }
    }
    // Option errors already returned inside the loop, so a bad --level is reported before a short
    // member list.
    if (options.members.size() < 2) {
        return Wrong("give at least two members");
    }
    // This limit is checked against the members actually given, not against membersExpected.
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
  --help, --version

Exit status: 0 found, 4 undetermined (candidates listed), 1 usage, 2 a member cannot be read.
)";
}

} // namespace orvane::detect
