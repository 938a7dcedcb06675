#pragma once

#include "UserPrompts.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// The answers of a program without windows (the command line): when a destination fills, the
// next fragment goes to the next folder of a list given up front ("spill folders"); when the
// list is used up, the question is answered Cancel and the walk ends with the fragments
// written so far.
//
//   - The "not enough space" question (OK/Cancel): Ok while folders remain, else Cancel.
//   - PickFolder: the next listed folder that exists as a folder (others are reported and
//     skipped), or nothing when none is left. Folders are never created.
//   - Any other question: Cancel or No. The save dialog and the "Not enough space" dialog
//     are not offered: they answer "cancelled" and "give up".
//   - Every message, question or not, goes to the report function as one text, prefixed
//     with "Orvane: " (the caption), so the user sees why the program did what it did.
//
// Usage with the writer, for fragments of N bytes spilling from the output's folder into
// /mnt/b and then /mnt/c:
//   SpillFolderPrompts prompts({"/mnt/b", "/mnt/c"});
//   ArrangementWriter writer(job, prompts, WriterSettings::ForFragmentBytes(N));
class SpillFolderPrompts final : public UserPrompts {
public:
    using Report = std::function<void(const std::string& text)>;

    // report defaults to one line on standard error per message.
    explicit SpillFolderPrompts(std::vector<std::string> folders, Report report = {});

    PromptAnswer ShowMessage(const std::string& text, PromptIcon icon,
                             PromptButtons buttons) override;
    PromptAnswer ShowApplicationMessage(const std::string& text, PromptIcon icon,
                                        PromptButtons buttons) override;
    std::optional<std::string> AskSaveFile(const std::string& previousAnswer) override;
    bool AskLowSpaceChooseAgain() override;
    std::optional<std::string> PickFolder(const std::string& caption,
                                          const std::string& instruction,
                                          const std::string& initialFolder) override;

    // Folders of the list not handed out yet.
    std::size_t FoldersLeft() const { return folders_.size() - next_; }

private:
    PromptAnswer Answer(const std::string& caption, const std::string& text, PromptButtons buttons);

    std::vector<std::string> folders_;
    std::size_t next_ = 0;
    Report report_;
};

} // namespace orvane
