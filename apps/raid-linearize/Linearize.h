#pragma once

#include "LinearizeOptions.h"

#include <cstdio>

namespace orvane::linearize {

// Exit statuses of raid-linearize.
enum ExitStatus : int {
    kExitComplete = 0,     // every sector read
    kExitUsage = 1,        // wrong command line or option value; nothing created
    kExitCouldNotGoOn = 2, // a member cannot be used, the output cannot be written, is refused
                           // or has no room left; what was written is complete up to the failure
    kExitSectorsLost = 3,  // finished, with lost sectors written as zeros and listed
};

// Runs one linearization. Checks everything it can before it creates a file: members are
// disks or image files, not empty, distinct, large enough for the data start and one row;
// the output, its later fragments and the bad-sector list are not members, symbolic links or
// each other; the --spill folders exist; the output's folder has room. Fragment files are
// written by the engine's ArrangementWriter (FragmentOutput), -o - by StandardOutputSink.
// Messages, the progress display and the summary go to `messages` (standard error in the
// program). standardOutputClosed: the program found standard output closed (-o - is refused).
int RunLinearize(const LinearizeOptions& options, std::FILE* messages, bool showProgress,
                 bool standardOutputClosed = false);

// The whole program: parses args (without the program name) and runs.
int LinearizeMain(const std::vector<std::string>& args);

} // namespace orvane::linearize
