#pragma once

#include "UserPrompts.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// Passes every question on to the user's prompts, with one check added: a folder picked for
// the next fragment is accepted only when the fragment the writer would create there is not a
// member (CheckOutputIsNotMember). Otherwise the user is told why (error box) and the pick
// counts as cancelled, so the writer asks again.
class MemberGuardPrompts final : public UserPrompts {
public:
    // The path the writer gives the next fragment when it goes on in folder.
    using NextFragmentIn = std::function<std::string(const std::string& folder)>;

    MemberGuardPrompts(UserPrompts& prompts, std::vector<std::string> memberPaths,
                       NextFragmentIn nextFragmentIn);

    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override;
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override;
    std::optional<std::string> AskSaveFile(const std::string& previousAnswer) override;
    bool AskLowSpaceChooseAgain() override;
    std::optional<std::string> PickFolder(const std::string& caption,
                                          const std::string& instruction,
                                          const std::string& initialFolder) override;

private:
    UserPrompts& prompts_;
    std::vector<std::string> memberPaths_;
    NextFragmentIn nextFragmentIn_;
};

} // namespace orvane
