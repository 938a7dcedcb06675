/*
 * Wraps another UserPrompts and forwards every question unchanged except PickFolder. For a chosen
 * folder, PickFolder builds the next fragment's path through nextFragmentIn_. It refuses the
 * folder when CheckOutputIsNotMember finds that path would land on a member.
 */
#include "MemberGuardPrompts.h"

#include "OutputMemberCheck.h"

#include <utility>

namespace orvane {

MemberGuardPrompts::MemberGuardPrompts(UserPrompts& prompts, std::vector<std::string> memberPaths,
                                       NextFragmentIn nextFragmentIn)
    : prompts_(prompts), memberPaths_(std::move(memberPaths)),
      nextFragmentIn_(std::move(nextFragmentIn)) {}

PromptAnswer MemberGuardPrompts::ShowMessage(const std::string& text, PromptIcon icon,
                                             PromptButtons buttons) {
    return prompts_.ShowMessage(text, icon, buttons);
}

PromptAnswer MemberGuardPrompts::ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                                        PromptButtons buttons) {
    return prompts_.ShowApplicationMessage(text, icon, buttons);
}

std::optional<std::string> MemberGuardPrompts::AskSaveFile(const std::string& previousAnswer) {
    return prompts_.AskSaveFile(previousAnswer);
}

bool MemberGuardPrompts::AskLowSpaceChooseAgain() {
    return prompts_.AskLowSpaceChooseAgain();
}

std::optional<std::string> MemberGuardPrompts::PickFolder(const std::string& caption,
                                                          const std::string& instruction,
                                                          const std::string& initialFolder) {
    std::optional<std::string> folder = prompts_.PickFolder(caption, instruction, initialFolder);
    // A cancelled pick is passed on without any check.
    if (!folder)
        return folder;
    const std::string clash = CheckOutputIsNotMember(nextFragmentIn_(*folder), memberPaths_);
    if (clash.empty())
        return folder;
    // The answer to the error box is ignored. Returning nullopt makes the refused folder look
    // cancelled, so the caller asks again.
    prompts_.ShowMessage(clash + "\n\nChoose another folder for the next file.", PromptIcon::Error,
                         PromptButtons::Ok);
    return std::nullopt;
}

} // namespace orvane
