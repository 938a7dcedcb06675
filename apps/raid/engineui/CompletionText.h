#pragma once

#include "flow/ArrangementCreation.h"

#include <optional>
#include <string>

namespace orvane {

// The box the copy progress dialog shows when its worker has ended.
struct CompletionBox {
    std::string text;
    bool warning = false; // sectors were lost, or the image is not whole
};

// What the user learns when a walk ends: whether the image is complete (or where it stopped),
// which member was gone (rebuilt from the others, or why it stopped), the bytes written and the
// time taken, the fragments by folder, the sectors rebuilt from
// parity, the sectors lost and where their list is. Nothing when the walk never ran or ended
// in a failure that was reported when it happened.
std::optional<CompletionBox> DescribeCompletion(const ArrangementOutcome& outcome);

} // namespace orvane
