#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/geometry/ArrangementJob.h"
#include "orvane/geometry/WalkReport.h"
#include "orvane/output/ArrangementWriter.h"
#include "orvane/prompts/UserPrompts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// Where the copy worker shows its figures: the walk's progress, and the total size once the
// first fragment is open.
class ArrangementDisplay : public ProgressSink {
public:
    virtual void ShowTotalSize(std::int64_t totalBytes) = 0;
};

// How one arrangement-file creation ended.
struct ArrangementOutcome {
    bool walked = false;       // the walk ran (the output was chosen and opened)
    bool finished = false;     // the walk reached the array's end and every byte was stored
    bool writerFailed = false; // a fragment could not be created, written or closed (reported)
    WalkReport report;         // the walk's report when walked, after the retry pass
    RetryOutcome retry;        // the retry pass, when sectors were lost
    std::string firstFragment; // path of the first fragment when walked
    std::vector<std::string> fragments; // every fragment opened, in order, when walked
    double seconds = 0;                 // from opening the first fragment to the walk's end
    std::string badSectorList; // where the list of lost ranges goes, when sectors were lost
    bool badSectorListWritten = false;
    std::string badSectorListProblem; // why the list could not be written, when it could not
    std::string map;                  // the image's map (first fragment + ".map"), when walked
    std::string mapProblem;           // why the map could not be kept, when it could not
    // The slots (0-based) of the members absent from the start, rebuilt from the others whole,
    // and how many slots the array has, when walked.
    std::vector<int> absentSlots;
    int memberCount = 0;
};

// The copy worker's job, free of any window system:
//   1. ShowPercent(0); fragmentNumber = 1;
//   2. ChooseOutputFile: the user may give up, and nothing is written;
//   3. the first fragment is opened by the arrangement writer, which refuses a member, a
//      file on a member's storage, a file another run is writing ("Refused to write the
//      arrangement file ... Nothing was written.", error box) and reports a file it cannot
//      create ("Error creating arrangement file", error box). The user has agreed to replace
//      what is at the chosen name, so a symbolic link or hard link there is replaced by a new
//      file; what it led to is never touched;
//   4. ShowTotalSize(ImageBytes); WalkStripes through the writer, whose destination questions
//      are the dialogs of PromptedDestination; when the walk reached the end with sectors
//      lost, one retry pass (RetryLostSectors) puts what it recovers into the fragments;
//   5. a walk that could not go on (a member that cannot be opened, no memory) is reported
//      (error box), saying how much of the image was written before;
//   5a. the walk keeps a map of the image beside the first fragment (its name + ".map",
//      RescueMap through MapKeeper, every fragment synced before the map calls it
//      finished); a map that cannot be opened or written is said in the outcome and the job
//      goes on without it;
//   6. when sectors were lost, the list of lost ranges is written beside the first fragment
//      (its name + ".bad", one "start count" line of image sectors per range; LostSectorList).
// The figures of a walk that ran (fragments, time, rebuilt and lost sectors) come back in the
// outcome for the caller to show.
// Retry passes of the window's jobs.
inline constexpr int kRetryPasses = 1;

ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings = {});

} // namespace orvane
