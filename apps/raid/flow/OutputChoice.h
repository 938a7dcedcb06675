#pragma once

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/output/FreeSpace.h"
#include "orvane/prompts/UserPrompts.h"

#include <optional>
#include <string>

namespace orvane {

// Has the user choose the arrangement file, then sets job.outputPath and job.outputName.
// Asks again until the choice is accepted or the user gives up:
//   1. the save dialog; cancelled: "Do you want to abort the arrangement file creation"
//      (Yes/No): Yes gives up, No asks again;
//   2. the file name (not the folder) is upper-cased; a name without "." gets ".img";
//   3. a name not ending in "img" or "IMG": "Invalid Extension", and ask again;
//   4. an existing file that the save dialog has not already asked about (it asked about
//      the path it returned, so this is a name typed without the extension, or one whose
//      case changed): "<path> already exists. Do you want to overwrite this file?"
//      (Yes/No): No asks again;
//   5. job.outputPath = the path; when its folder has room for a fragment,
//      job.outputName = its file name and the choice is made;
//   6. otherwise the "Not enough space" dialog: choose again, or give up.
// So "array" typed in /out gives /out/ARRAY.img, and "array.img" gives /out/ARRAY.IMG.
//
// True when the choice is made; false when the user gave up (job.outputPath then holds the
// last path tried, or is unchanged if none got that far).
bool ChooseOutputFile(ArrangementJob& job, UserPrompts& prompts,
                      const FreeSpaceTest& freeSpace = FreeSpaceTest());

// Steps 2 and 3 on their own: the path the arrangement file gets for the path a save dialog
// returned, or nothing when its extension is not "img"/"IMG".
std::optional<std::string> ArrangementPathFor(const std::string& chosenPath);

} // namespace orvane
