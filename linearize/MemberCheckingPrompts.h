#pragma once

#include "engine/SpillFolderPrompts.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane::linearize {

// The command line's answers to the arrangement writer: the spill folders of
// SpillFolderPrompts, with one check added on the way. A folder is handed to the writer only
// when the fragment the writer would create there is not a member (CheckOutputIsNotMember);
// otherwise the folder is refused, Refusal() says why, and the writer's next "not enough
// space" question is answered Cancel, so the walk ends with every fragment so far closed and
// the member untouched.
//
// The check runs before the writer tests the folder's room: a folder that would overwrite a
// member is refused even when it is too full to be used.
//
// The writer's question about a full destination is put to the spill folders in the command
// line's own words (shortOfRoom), since there is no path to choose on a command line.
class MemberCheckingPrompts final : public UserPrompts {
public:
    // The path the writer gives the next fragment when it goes on in folder.
    using NextFragmentIn = std::function<std::string(const std::string& folder)>;
    // One line saying which destination is short of room, asked when the writer finds one.
    using ShortOfRoom = std::function<std::string()>;

    MemberCheckingPrompts(std::vector<std::string> spillFolders,
                          std::vector<std::string> memberPaths, NextFragmentIn nextFragmentIn,
                          ShortOfRoom shortOfRoom, SpillFolderPrompts::Report report);

    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override;
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override;
    std::optional<std::string> AskSaveFile(const std::string& previousAnswer) override;
    bool AskLowSpaceChooseAgain() override;
    std::optional<std::string> PickFolder(const std::string& caption,
                                          const std::string& instruction,
                                          const std::string& initialFolder) override;

    // Why a spill folder was refused; empty while none was.
    const std::string& Refusal() const { return refusal_; }

private:
    SpillFolderPrompts spill_;
    std::vector<std::string> memberPaths_;
    NextFragmentIn nextFragmentIn_;
    ShortOfRoom shortOfRoom_;
    std::string refusal_;
};

} // namespace orvane::linearize
