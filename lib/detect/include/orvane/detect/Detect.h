#pragma once

#include "orvane/detect/DetectJob.h"
#include "orvane/detect/DetectReport.h"
#include "orvane/detect/GeometrySearch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::detect {

// At most this much is read of each member.
inline constexpr std::uint64_t kReadBudgetBytes = std::uint64_t{256} << 20;

// The samples of all members, and the XOR of them that detection may add as one more member,
// are held in memory together: their sum stays within this, so that sixteen members cost what
// three do and a machine with 1 GiB to spare can run detection on any array.
inline constexpr std::uint64_t kSampleMemoryBytes = std::uint64_t{896} << 20;

// What is read of each of memberCount members: kReadBudgetBytes, less where the members
// together would pass kSampleMemoryBytes (in whole MiB).
std::uint64_t ReadBudgetPerMember(std::size_t memberCount);

// Finds the geometry of the array whose members are at paths (any order). Fills report and
// returns an empty string, or one line that names the member that cannot be used and why
// ("cannot use member 2 (b.img): ...", "member 1 (a.img) and member 3 (c.img) are the same
// disk or file", "cannot read b.img: ..."). With a job, shows
// its progress there and ends early at its Stop (job->stopped set, report without candidates).
std::string DetectArray(const std::vector<std::string>& paths, const SearchLimits& limits,
                        DetectReport& report, DetectJob* job = nullptr);

// The raid-detect program: prints the report and returns the exit status (0 found,
// 4 undetermined, 1 usage, 2 a member cannot be read).
int DetectMain(const std::vector<std::string>& args);

} // namespace orvane::detect
