#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane::detect {

struct DetectOptions {
    bool json = false;
    std::optional<int> level;           // 0, 1, 5, 6 or 10
    std::optional<int> membersExpected; // the array's member count, absent ones counted
    std::vector<std::string> members;   // as given
};

struct ParsedDetectLine {
    enum class Action { Run, Help, Version, Error } action = Action::Error;
    DetectOptions options;
    std::string error;
};

// Parses the arguments after the program name. Pure: opens nothing.
ParsedDetectLine ParseDetectLine(const std::vector<std::string>& args);

std::string DetectUsageText();

} // namespace orvane::detect
