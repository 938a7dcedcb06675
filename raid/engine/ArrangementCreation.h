#pragma once

#include "ArrangementJob.h"
#include "ArrangementWriter.h"
#include "ChunkSink.h"
#include "UserPrompts.h"
#include "WalkReport.h"

#include <cstdint>
#include <string>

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
    WalkReport report;         // the walk's report when walked
    std::string firstFragment; // path of the first fragment when walked
    std::string badSectorList; // path of the list of bad ranges, when one was written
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
//   4. ShowTotalSize(TotalBytes); WalkStripes through the writer, whose destination questions
//      are the dialogs of PromptedDestination;
//   5. a member that cannot be opened is reported (error box);
//   6. when sectors were recovered from parity or lost, the list of lost ranges is written
//      beside the first fragment (its name + ".bad", one "start count" line of image sectors
//      per range; empty when every sector was rebuilt; LostSectorList) and one information
//      box says how many and where the list is.
ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings = {});

} // namespace orvane
