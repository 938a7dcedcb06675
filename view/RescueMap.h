#pragma once

#include "engine/OutputMemberCheck.h"
#include "engine/WalkReport.h"
#include "posix/OutputFile.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::view {

// The lost ranges of the volume found while it is served, kept in a GNU ddrescue mapfile:
// "-" (bad) for every lost range, "?" (not tried) for the rest, since a sector not read yet
// may still be lost. Opened as every output is (never through a link, never onto a member,
// owner only). Safe for any number of threads.
class RescueMap {
public:
    // Opens path without emptying it; false when refused (Problem() says why).
    bool Open(const std::string& path, const MemberStorage& members, std::uint64_t imageBytes);

    // Notes lost image sectors; true when any of them were not known yet.
    bool Add(const std::vector<SectorRange>& lost);

    // Rewrites the file when something was added since the last write. False when the write
    // failed (Problem()).
    bool Flush();

    const std::string& Problem() const { return problem_; }

private:
    std::string Text() const;

    std::mutex mutex_;
    posix::OpenedOutput opened_;
    std::string problem_;
    std::uint64_t imageBytes_ = 0;
    std::map<std::uint64_t, std::uint64_t> lost_; // first sector -> count, merged
    bool changed_ = true;
};

} // namespace orvane::view
