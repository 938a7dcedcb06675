#pragma once

#include "orvane/geometry/WalkReport.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/output/RescueMap.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// What the map records of a fragment file it lists, so that a resume takes nothing for the
// job's own that another job or hand has put at its name since: the file (device and inode),
// and for a complete fragment its size, modification time and a hash of its first and last
// MiB; for the fragment still being written, a hash of its first finished bytes (up to 1 MiB).
//
// Lost image sectors count as zeros in the hashes, and those in the hashed bytes are recorded
// with them (a few dozen spans at most: more are joined over the smallest gaps): the retry
// pass writes what it recovers there in place, and a pass killed half way leaves some of them
// rewritten. For the same reason the modification time of a fragment with lost sectors is
// not recorded.
struct FragmentRecord {
    bool complete = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0; // complete only
    std::string changed;   // modification time "seconds.nanoseconds", "-"; complete only
    std::int64_t headBytes = 0;
    std::string head;
    std::int64_t tailBytes = 0; // complete only
    std::string tail;
    std::vector<SectorRange> zeroed; // image sectors hashed as zeros
};

// One line: "complete dev=D ino=I size=S mtime=T head=N:H tail=N:H zeroed=S+C,..." or "open
// dev=D ino=I head=N:H zeroed=..."; false when the text is not one.
std::string FragmentRecordText(const FragmentRecord& record);
bool ParseFragmentRecord(const std::string& text, FragmentRecord& record);

// The record of the fragment file at path, which holds the image from imageOffset: complete,
// or being written with finishedBytes of it finished. lost: the image's lost sectors. Opens
// the file without following a link or waiting; error says why it could not be read.
struct RecordedFragment {
    FragmentRecord record;
    std::string error;
};
RecordedFragment RecordFragment(const std::string& path, std::int64_t imageOffset, bool complete,
                                std::int64_t finishedBytes, const std::vector<SectorRange>& lost);

// How the file at path differs from what record says of it; empty when it does not.
std::string FragmentDiffers(const FragmentRecord& record, const std::string& path,
                            std::int64_t imageOffset);

// The "fragment" and "fragment-file" notes of a job's fragments, in that order for each, every
// fragment but the last complete; finishedBytes: image bytes from 0 that are in the files. A
// complete fragment is read once while it stays as it was recorded.
class FragmentRecorder {
public:
    std::vector<MapNote> Notes(const std::vector<WrittenFragment>& fragments,
                               std::uint64_t finishedBytes, const std::vector<SectorRange>& lost);

private:
    std::map<std::string, std::pair<std::string, std::string>> cache_; // path -> key, record
};

} // namespace orvane
