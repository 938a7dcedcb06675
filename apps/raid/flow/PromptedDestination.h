#pragma once

#include "orvane/output/DestinationPolicy.h"
#include "orvane/prompts/UserPrompts.h"

namespace orvane {

// The window program's answers to the arrangement writer, through its dialogs:
//   - a destination short of room: the question "There is not enough space left in the
//     destination, choose different path" (OK/Cancel; Cancel stops), then the folder picker
//     ("Select", "Select folder to create next file...", no initial folder); a cancelled
//     picker asks the question again;
//   - a refused next fragment: the error box saying why, then straight to the folder picker
//     (cancelled: the question above);
//   - failures: the error box "Error creating arrangement file" or "Error writing
//     arrangement file" with the path and the system's reason;
//   - a destination whose storage could not be fully checked: one warning box.
class PromptedDestination final : public DestinationPolicy {
public:
    explicit PromptedDestination(UserPrompts& prompts);

    std::optional<std::string> NextFolder(const BlockedDestination& blocked) override;
    void Report(const WriterProblem& problem) override;

private:
    UserPrompts& prompts_;
};

} // namespace orvane
