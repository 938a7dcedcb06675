#pragma once

#include "orvane/cli/ArrayOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::view {

// Everything the command line of raid-mount says.
struct ViewOptions {
    cli::ArrayOptions array; // which array the members form
    // Member paths in array order (any order with --from-md); an empty entry is an absent
    // member ("missing").
    std::vector<std::string> members;
    std::string mountPoint;
    bool lostAsZeros = false;     // lost sectors read as zeros instead of an I/O error
    std::string mapPath;          // empty: no map of lost ranges
    std::uint64_t cacheMib = 256; // memory for assembled rows
    bool background = false;      // detach once mounted
    bool attach = false;          // attach volume.img to a read-only loop device (root)
};

struct ParsedViewLine {
    enum class Action { Run, Help, Version, Error } action = Action::Error;
    ViewOptions options;
    std::string error; // one line naming the option or value at fault
};

// Parses the arguments after the program name; the last plain argument is the mount point.
// Pure: looks at no file.
ParsedViewLine ParseViewLine(const std::vector<std::string>& args);

std::string ViewUsageText();

} // namespace orvane::view
