#pragma once

#include "orvane/view/ViewOptions.h"

#include <string>
#include <vector>

namespace orvane::view {

inline constexpr int kExitUnmounted = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitCannotServe = 2;

// Serves the members' volume at the mount point until it is unmounted.
int RunMount(const ViewOptions& options);

// The whole program: the arguments after its name; the exit status.
int MountMain(const std::vector<std::string>& args);

} // namespace orvane::view
