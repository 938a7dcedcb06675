#pragma once

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/WalkReport.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/RescueMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The notes that tie a map to its job, for a later run to go on with it: "geometry" (every
// figure of the array's layout), "image-bytes", "member-places" (DistinguishingPlaces), one
// "member" per slot (slot number, MemberFingerprint and MemberMarks, or "missing"), "output"
// (the first fragment), "fragment-bytes" (0: one file) and one "spill" per folder the
// fragments may go on in. Reads a few 4 KiB places of every member.
std::vector<MapNote> JobNotes(const ArrangementJob& job, std::int64_t fragmentBytes,
                              const std::vector<std::string>& spillFolders);

// Where a job described by jobNotes goes on after the run that kept map.
struct ResumePoint {
    std::string error;               // one line: why the map cannot be used; empty when it can
    std::uint64_t finishedBytes = 0; // image bytes from 0 that are in the fragments
    std::uint64_t startRow = 0;      // the row at finishedBytes
    std::vector<SectorRange> lost;   // lost ranges before finishedBytes, ascending
    // The fragments up to the one that holds finishedBytes (or begins there), with their
    // first image bytes; every one but the last complete.
    std::vector<WrittenFragment> fragments;
    std::vector<std::string> laterFragments; // listed after them: written after the map was
};

// Checks a map against the job (its notes must be those of jobNotes; members alike by
// fingerprint, by their bytes at the map's member places and by serial number, and the map's
// members told apart from each other; the map's spill folders the first of the job's) and the
// fragments on disk against the map (every one there, the complete ones exactly as long as the
// map says, the last one at least up to finishedBytes, every one the file its FragmentRecord
// names and holding what it says). Reads a few 4 KiB places of every member and up to 2 MiB of
// every fragment; writes nothing.
ResumePoint FindResumePoint(const LoadedMap& map, const std::vector<MapNote>& jobNotes,
                            const ArrangementJob& job);

} // namespace orvane
