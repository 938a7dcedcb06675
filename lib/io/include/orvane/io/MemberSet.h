#pragma once

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/io/MemberDevice.h"

#include <string>
#include <vector>

namespace orvane {

// The members of a job opened read-only, one device per slot and none for an absent slot,
// each told what the geometry knows of it (its size at the start, where its valid data ends)
// and watching the job's stop flag between reads; the job must outlive the set.
class MemberSet {
public:
    // Empty on success, else "Cannot open member N (PATH): reason" for the first member that
    // cannot be opened.
    std::string Open(const ArrangementJob& job, const ArrayGeometry& geometry);

    // One entry per slot, null for an absent slot.
    const std::vector<const MemberDevice*>& Slots() const { return slots_; }

private:
    std::vector<MemberDevice> devices_;
    std::vector<const MemberDevice*> slots_;
};

} // namespace orvane
