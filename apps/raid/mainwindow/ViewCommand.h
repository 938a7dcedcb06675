#pragma once

#include "orvane/detect/Candidate.h"
#include "orvane/geometry/ArrangementJob.h"

#include <string>
#include <vector>

namespace orvane {

// The arguments of raid-mount that serve the window's array in job (RAID 0 or RAID 5 from
// the job's own fields): the geometry, then the members in slot order as the job names them
// (their checked handles, /proc/self/fd/N, which raid-mount inherits) with "missing" for the
// empty slot. The mount point follows them.
std::vector<std::string> ViewArguments(const ArrangementJob& job);

// The same for a detected array the window's lists cannot hold: its geometry, then the
// members in array order (members: the disks detection was given, named as raid-mount is to
// open them), "missing" for an absent slot.
std::vector<std::string> ViewArguments(const detect::Candidate& candidate,
                                       const std::vector<std::string>& members);

} // namespace orvane
