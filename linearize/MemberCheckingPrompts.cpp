/*
 * Stands between the arrangement writer and the command line's spill folders. Every prompt is
 * passed on to a SpillFolderPrompts, but a folder it picks is handed back only when the fragment
 * the writer would create there is not one of the member paths. A refused folder records its
 * reason in refusal_. That shared state turns every later OK/Cancel question into Cancel, so the
 * writer stops after the refusal.
 */
#include "MemberCheckingPrompts.h"

#include "engine/OutputMemberCheck.h"

#include <utility>

namespace orvane::linearize {

MemberCheckingPrompts::MemberCheckingPrompts(std::vector<std::string> spillFolders,
                                             std::vector<std::string> memberPaths,
                                             NextFragmentIn nextFragmentIn, ShortOfRoom shortOfRoom,
                                             SpillFolderPrompts::Report report)
    : spill_(std::move(spillFolders), std::move(report)), memberPaths_(std::move(memberPaths)),
      nextFragmentIn_(std::move(nextFragmentIn)), shortOfRoom_(std::move(shortOfRoom)) {}

// OK/Cancel is what marks the short-of-room question. Every other button set goes to the spill
// folders with the writer's own text.
PromptAnswer MemberCheckingPrompts::ShowMessage(const std::string& text, PromptIcon icon,
                                                PromptButtons buttons) {
    if (buttons != PromptButtons::OkCancel)
        return spill_.ShowMessage(text, icon, buttons);
    // The writer's only OK/Cancel question: the destination is short of room, go on in
    // another folder? After a refusal the answer is no: the writer must stop.
    if (!refusal_.empty())
        return PromptAnswer::Cancel;
    // The writer's text is dropped, and the one-line shortOfRoom_ description is asked instead.
    return spill_.ShowMessage(shortOfRoom_(), icon, buttons);
}

// Forwarded unchanged, as are AskSaveFile and AskLowSpaceChooseAgain below; only folder picks and
// the OK/Cancel question get extra handling.
PromptAnswer MemberCheckingPrompts::ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                                           PromptButtons buttons) {
    return spill_.ShowApplicationMessage(text, icon, buttons);
}

std::optional<std::string> MemberCheckingPrompts::AskSaveFile(const std::string& previousAnswer) {
    return spill_.AskSaveFile(previousAnswer);
}

bool MemberCheckingPrompts::AskLowSpaceChooseAgain() {
    return spill_.AskLowSpaceChooseAgain();
}

// A folder the spill folders decline (nullopt) is passed back as it is, with no check and no
// refusal recorded.
std::optional<std::string> MemberCheckingPrompts::PickFolder(const std::string& caption,
                                                             const std::string& instruction,
                                                             const std::string& initialFolder) {
    std::optional<std::string> folder = spill_.PickFolder(caption, instruction, initialFolder);
    if (!folder)
        return folder;
    // The check compares the path the next fragment would get in this folder, built by
    // nextFragmentIn_, against each member path.
    const std::string next = nextFragmentIn_(*folder);
    if (const std::string reason = CheckOutputIsNotMember(next, memberPaths_); !reason.empty()) {
        // A later refusal overwrites this text. refusal_ is never cleared, so from here on every
        // OK/Cancel question from the writer is answered Cancel.
        refusal_ = "stopped before the next fragment: " + reason;
        return std::nullopt;
    }
    return folder;
}

} // namespace orvane::linearize
