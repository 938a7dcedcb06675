#pragma once

#include "engine/ArrangementJob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::linearize {

// Everything the command line says. Defaults are those of a software RAID 5 array.
struct LinearizeOptions {
    std::uint16_t raidLevel = 1;  // the job's numbering: 0 = RAID 0, 1 = RAID 5
    std::uint16_t layoutKind = 0; // 0 = software (sw), 1 = hardware (hw)
    ParityLayout layout = ParityLayout::LeftSymmetric;
    std::uint32_t blockSectors = 128;
    std::uint64_t dataStartSector = 63;
    std::optional<std::int64_t> memberSectors; // default: the smallest member's size
    std::int64_t fragmentBytes = 688'128'000;  // 0: one file
    std::string outputPath;                    // "-": standard output
    std::string badSectorsPath;                // empty: no list
    // Where fragments go on, in this order, when a destination is short of room (--spill).
    std::vector<std::string> spillFolders;
    bool quiet = false;
    // Member paths in array order; an empty entry is the absent member ("missing").
    std::vector<std::string> members;

    bool ToStandardOutput() const { return outputPath == "-"; }
    int MissingSlot() const;
};

// What the command line asks for: a run, the help text, the version, or nothing at all
// because it is wrong (error holds one line naming the option or value).
struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error } action = Action::Error;
    LinearizeOptions options;
    std::string error;
};

// Parses the arguments after the program name. Pure: looks at no file (whether a --spill
// folder exists is the run's first check).
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// The --help text.
std::string UsageText();

} // namespace orvane::linearize
