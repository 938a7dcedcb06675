#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// What a finished child process left: its exit status (-1 when it did not exit normally)
// and everything it wrote.
struct ProcessResult {
    int exitStatus = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs argv[0] (a path, or a name looked up in PATH) with the given arguments, no shell,
// standard input from /dev/null, and waits for it.
ProcessResult RunProgram(const std::vector<std::string>& argv);

} // namespace orvane::test
