#pragma once

#include "orvane/output/OutputMemberCheck.h"
#include "orvane/posix/FileIdentity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::linearize {

// The names the image's fragments will take, known before anything is written: the output,
// then the fragment stem (FragmentNaming::LastExtension) plus 1 .. laterFragments, in the
// output's folder or any spill folder.
struct FragmentPlan {
    std::string output;
    std::vector<std::string> spillFolders;
    std::uint64_t laterFragments = 0;
};

// The files the plan must keep away from.
struct PlanGuards {
    const MemberStorage* members = nullptr;
    std::optional<posix::FileIdentity> list; // the lost-sector list, when one is written
    std::optional<posix::FileIdentity> map;  // the map (--map), when one is kept
};

// Why the plan cannot be written as it stands, as one line, or empty: a later fragment whose
// name is the output's own (-o y.001), or a name in one of the folders that is already taken
// by anything the writer would refuse or fail on: a symbolic link, a folder, device or FIFO,
// the lost-sector list, another name of the output, a file with other hard links or of
// another user, a member. The writer checks every fragment again when it opens it; this says
// so before anything exists.
std::string CheckFragmentPlan(const FragmentPlan& plan, const PlanGuards& guards);

// How many fragments follow the first: rows of rowBytes, a fragment closed at the first row
// top at which it holds fragmentBytes or more; 0 for one file (fragmentBytes 0).
std::uint64_t LaterFragments(std::uint64_t rows, std::uint64_t rowBytes,
                             std::uint64_t fragmentBytes);

} // namespace orvane::linearize
