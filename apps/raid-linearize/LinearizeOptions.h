#pragma once

#include "orvane/cli/ArrayOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::linearize {

// Everything the command line says. Defaults are those of a software RAID 5 array.
struct LinearizeOptions {
    cli::ArrayOptions array;                  // which array the members form
    std::int64_t fragmentBytes = 688'128'000; // 0: one file
    std::string outputPath;                   // "-": standard output
    std::string badSectorsPath;               // empty: no list
    std::string mapPath;                      // empty: no map
    bool resume = false;                      // go on with the job of the map
    // Where fragments go on, in this order, when a destination is short of room (--spill).
    std::vector<std::string> spillFolders;
    bool quiet = false;
    // Times the lost sectors are read again after the walk (--retry-passes); none with -o -.
    int retryPasses = 1;
    // Seconds the retry pass may spend on one member's failing reads (--retry-time); 0: none.
    std::int64_t retrySeconds = 300;
    // Member paths in array order (any order with --from-md); an empty entry is an absent
    // member ("missing").
    std::vector<std::string> members;
    // --check-only: read the array and check its parity, write no image.
    bool checkOnly = false;
    std::string inconsistentMapPath; // --inconsistent-map: the rows that disagree, as a map
    bool json = false;               // --json: the check's summary as JSON on standard output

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
