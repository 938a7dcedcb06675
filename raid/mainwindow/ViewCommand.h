#pragma once

#include "engine/ArrangementJob.h"

#include <string>
#include <vector>

namespace orvane {

// The arguments of raid-mount that serve the window's array in job (RAID 0 or RAID 5 from
// the job's own fields): the geometry, then the members in slot order with "missing" for the
// empty slot. The mount point follows them.
std::vector<std::string> ViewArguments(const ArrangementJob& job);

} // namespace orvane
