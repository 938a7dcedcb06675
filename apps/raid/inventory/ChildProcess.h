#pragma once

#include <string>
#include <vector>

namespace orvane {

// Starts the program at path (no search of PATH, no shell) with exactly the given arguments,
// argument 0 included, in this process's working folder and environment, and waits without a
// time limit until it has ended. True when it was started; how it ended is not reported.
bool RunChildAndWait(const std::string& path, const std::vector<std::string>& arguments);

} // namespace orvane
