/*
 * Renders a DetectReport either as readable text or as a single JSON object. Both forms share
 * helpers: LayoutName and LevelName describe a candidate, MemberName maps order slots to member
 * paths, and LinearizeCommand turns GeometryArguments into a raid-linearize command with the
 * members in candidate order. The text form passes notes and evidence through PrintableLine, while
 * the JSON form escapes every string with JsonString.
 */
#include "orvane/detect/DetectReport.h"

#include "orvane/posix/ShownText.h"

#include <cstdio>

namespace orvane::detect {

namespace {

// Any index outside the members list, negative ones included, becomes the word "missing".
std::string MemberName(int index, const std::vector<std::string>& members) {
    return index >= 0 && index < static_cast<int>(members.size()) ? members[index] : "missing";
}

// For example, {2048, 4096} with "," gives "2048,4096"; an empty list gives an empty string.
std::string NumberList(const std::vector<std::uint64_t>& numbers, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out += (i == 0 ? "" : separator) + std::to_string(numbers[i]);
    }
    return out;
}

// Always two decimals, so 0.9 prints as "0.90"; the 16-byte buffer holds any confidence in the
// normal 0 to 1 range.
std::string Confidence(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

// Levels 5 and 6 name their layout through ParityLayoutName, and RAID 10 uses its copies text as
// given. Every other level, linear included, yields "none", which callers test to leave the layout
// out.
std::string LayoutName(const Candidate& c) {
    switch (c.level) {
    case 5:
    case 6:
        return ParityLayoutName(c.layout);
    case 10:
        return c.copies;
    default:
        return "none";
    }
}

std::string LevelName(const Candidate& c) {
    // The kLinear marker prints as "linear"; every other level prints as its number.
    return c.level == Candidate::kLinear ? "linear" : std::to_string(c.level);
}

// Flags follow a fixed order: level, then layout unless it is "none", then block sectors. Parity
// delay is added only for levels 5 and 6 when it exceeds 1. Data start follows, then member
// sectors only when the list is non-empty.
std::vector<std::string> GeometryArguments(const Candidate& c) {
    std::vector<std::string> args{"--level", LevelName(c)};
    if (LayoutName(c) != "none") {
        args.insert(args.end(), {"--layout", LayoutName(c)});
    }
    args.insert(args.end(), {"--block-sectors", std::to_string(c.blockSectors)});
    if ((c.level == 5 || c.level == 6) && c.parityDelay > 1) {
        args.insert(args.end(), {"--parity-delay", std::to_string(c.parityDelay)});
    }
    // A per-member list wins over the single value; for example, dataStarts {2048, 4096} gives
    // "--data-start 2048,4096".
    args.insert(args.end(), {"--data-start", c.dataStarts.empty() ? std::to_string(c.dataStart)
                                                                  : NumberList(c.dataStarts, ",")});
    if (!c.memberSectors.empty()) {
        args.insert(args.end(), {"--member-sectors", NumberList(c.memberSectors, ",")});
    }
    return args;
}

// OUTPUT is a literal placeholder for the user to replace; the member words follow in the
// candidate's slot order.
std::string LinearizeCommand(const Candidate& c, const std::vector<std::string>& members) {
    std::string command = "raid-linearize";
    for (const std::string& argument : GeometryArguments(c)) {
        command += " " + argument;
    }
    command += " -o OUTPUT";
    for (int slot : c.order) {
        // ShellWord keeps a member file named "missing" or "-x" a file name ("./missing").
        command +=
            " " + (slot < 0 ? std::string("missing") : posix::ShellWord(MemberName(slot, members)));
    }
    return command;
}

// Writes a verdict line and the notes. Each candidate is numbered from 1 and gets a summary line,
// its member order, its evidence and its linearize command. Exclusions and read totals close the
// report.
std::string ReportText(const DetectReport& report, const std::vector<std::string>& members) {
    std::string out = report.found ? "Found the array's geometry.\n"
                                   : "Undetermined: the evidence does not settle the geometry.\n";
    for (const std::string& note : report.notes) {
        out += "  " + posix::PrintableLine(note) + "\n";
    }
    for (std::size_t i = 0; i < report.candidates.size(); ++i) {
        const Candidate& c = report.candidates[i];
        // The title is "Span" for linear and otherwise "RAID" plus the level, with the layout
        // added when one exists. The parity phrase appears for any level other than 0 whose delay
        // exceeds 1.
        out += "\n" + std::to_string(i + 1) + ". " +
               (c.level == Candidate::kLinear ? std::string("Span")
                : LayoutName(c) == "none"     ? "RAID " + LevelName(c)
                                              : "RAID " + LevelName(c) + " " + LayoutName(c)) +
               ", " + std::to_string(c.Slots()) + " members, blocks of " +
               std::to_string(c.blockSectors) + " sectors, " +
               (c.level != 0 && c.parityDelay > 1
                    ? "parity moving every " + std::to_string(c.parityDelay) + " rows, "
                    : std::string()) +
               (c.dataStarts.empty() ? "data start " + std::to_string(c.dataStart)
                                     : "data starts " + NumberList(c.dataStarts, ", ")) +
               " (confidence " + Confidence(c.confidence) + ")\n";
        out += "   Order:";
        for (int slot : c.order) {
            out += " " + (slot < 0 ? std::string("missing")
                                   : posix::ShellWord(MemberName(slot, members)));
        }
        out += "\n";
        for (const std::string& line : c.evidence) {
            out += "   - " + posix::PrintableLine(line) + "\n";
        }
        out += "   " + LinearizeCommand(c, members) + "\n";
    }
    for (const Exclusion& e : report.excluded) {
        out +=
            "\nLeft out: " + posix::ShownName(e.member) + ": " + posix::PrintableLine(e.why) + "\n";
    }
    // bytesReadPerMember is printed as the per-member cap next to the total actually read.
    out += "\nRead " + std::to_string(report.bytesRead) + " bytes (at most " +
           std::to_string(report.bytesReadPerMember) + " of each member).\n";
    return out;
}

// In JSON, level is a number except for the string "linear", and dataStart is a number or an
// array. parityDelay is forced to 1 for levels other than 5 and 6. Notes and the per-member cap
// are not part of this object.
std::string ReportJson(const DetectReport& report, const std::vector<std::string>& members) {
    std::string out = "{\"verdict\": ";
    out += report.found ? "\"found\"" : "\"undetermined\"";
    out += ", \"candidates\": [";
    for (std::size_t i = 0; i < report.candidates.size(); ++i) {
        const Candidate& c = report.candidates[i];
        out += i == 0 ? "" : ", ";
        out += "{\"level\": " +
               (c.level == Candidate::kLinear ? std::string("\"linear\"") : LevelName(c)) +
               ", \"layout\": " + posix::JsonString(LayoutName(c)) +
               ", \"blockSectors\": " + std::to_string(c.blockSectors) + ", \"dataStart\": " +
               (c.dataStarts.empty() ? std::to_string(c.dataStart)
                                     : "[" + NumberList(c.dataStarts, ", ") + "]") +
               ", \"parityDelay\": " +
               std::to_string(c.level == 5 || c.level == 6 ? c.parityDelay : 1) + ", \"order\": [";
        for (std::size_t s = 0; s < c.order.size(); ++s) {
            // Order entries are JSON strings, so a negative slot shows up as "missing" through
            // MemberName's range check, with no ShellWord quoting.
            out += (s == 0 ? "" : ", ") + posix::JsonString(MemberName(c.order[s], members));
        }
        out += "], \"confidence\": " + Confidence(c.confidence) + ", \"evidence\": [";
        for (std::size_t e = 0; e < c.evidence.size(); ++e) {
            out += (e == 0 ? "" : ", ") + posix::JsonString(c.evidence[e]);
        }
        out += "], \"command\": " + posix::JsonString(LinearizeCommand(c, members)) + "}";
    }
    out += "], \"excluded\": [";
    for (std::size_t i = 0; i < report.excluded.size(); ++i) {
        out += (i == 0 ? "" : ", ") + std::string("{\"member\": ") +
               posix::JsonString(report.excluded[i].member) +
               ", \"why\": " + posix::JsonString(report.excluded[i].why) + "}";
    }
    // The object ends with a newline, so the whole JSON report is printed as one line.
    out += "], \"bytesRead\": " + std::to_string(report.bytesRead) + "}\n";
    return out;
}

} // namespace orvane::detect
