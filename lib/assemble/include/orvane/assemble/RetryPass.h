#pragma once

#include "orvane/assemble/ImagePatch.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/WalkReport.h"
#include "orvane/io/MemberSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What the retry pass did.
struct RetryOutcome {
    int passes = 0;                        // passes made
    std::uint64_t sectorsRecovered = 0;    // image sectors read or rebuilt now and put in place
    bool stopped = false;                  // stopRequested ended it; what was left stays lost
    bool patchFailed = false;              // the image could not take recovered bytes (told)
    std::vector<MemberFault> memberFaults; // unreadable member sectors of the last pass
    // Slots (0-based, ascending) whose retry time (job.retryTimePerMember) ran out: their
    // sectors not yet retried were left lost.
    std::vector<int> outOfTime;
};

// What ended the pass early, as a note for the summary line: " (stopped on request)",
// " (retry time of member 2 ran out)", or empty.
std::string RetryEndNote(const RetryOutcome& outcome);

// The retry pass, after a walk that went to the array's end: the image sectors the walk
// lost are read once more, up to `passes` times (while some are lost), through the same row
// assembly, with sector-exact member reads (ReadMode::Exact: one logical block at a time
// where a read fails, O_DIRECT on block devices). Members the walk declared gone are not
// read. Recovered sectors are written into their place in the image (image.WriteAt), and the
// report's lost ranges, sectorsLost and sectorsRecovered follow. The report's member faults
// stay the walk's (a run there reaches from a failed read to the end of its span); the
// outcome holds those the last pass found, sector-exact. stopRequested is looked at
// between reads; the sectors not retried stay lost.
//
// A dying disk takes seconds for each failed read, so the pass goes through a lost range
// the way that finds the readable sectors soonest: after a read that fails, the sectors
// just past it are skipped (the skip doubling with each failure in a row, up to a cap) and
// read only after the whole of the lost ranges was gone through, again the same way, until
// every sector was asked once in the pass. Each member has job.retryTimePerMember for its
// failing reads (the time of a read that met a fault of it counts against it); once that is
// spent the member is not read again and what is left of its sectors stays lost.
//
// members: the job's members opened before the walk and held through it, so that the pass
// reads the very disks the walk read (a loop device detached while the walk held it is
// released when the last holder closes it, and its name may then lead to an empty device or
// to another file); null: the members are opened here by their paths.
RetryOutcome RetryLostSectors(ArrangementJob& job, WalkReport& report, int passes,
                              ImagePatch& image, const MemberSet* members = nullptr);

} // namespace orvane
