#pragma once

#include "orvane/detect/Candidate.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::detect {

struct Exclusion {
    std::string member;
    std::string why;
};

// Everything detection concluded, ready to print.
struct DetectReport {
    bool found = false;
    std::vector<Candidate> candidates;
    std::vector<Exclusion> excluded;
    std::vector<std::string> notes; // general findings (filesystems, parity test, what decides)
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesReadPerMember = 0;
};

// The geometry options of a candidate as raid-linearize and raid-mount take them, one argument
// per element ("--level", "5", "--layout", ...), members not included.
std::vector<std::string> GeometryArguments(const Candidate& candidate);

// The raid-linearize command line of a candidate, members named as given (each a shell word:
// quoted, or $'...' where a name holds control characters, and "./missing" for a file named
// "missing"), the output as the literal word OUTPUT.
std::string LinearizeCommand(const Candidate& candidate, const std::vector<std::string>& members);

std::string LayoutName(const Candidate& candidate); // "none" for RAID 0, 1 and 4, spans
std::string LevelName(const Candidate& candidate);  // "0" ... "10", "linear"

std::string ReportText(const DetectReport& report, const std::vector<std::string>& members);
std::string ReportJson(const DetectReport& report, const std::vector<std::string>& members);

} // namespace orvane::detect
