/*
 * Answers the writer's questions without windows, using a fixed list of folders handed out in
 * order. Each message is passed to a report function, which prints to standard error unless the
 * caller gives one. The count of folders still unclaimed decides whether an OK/Cancel question is
 * answered Ok, and PickFolder claims them one at a time.
 */
#include "SpillFolderPrompts.h"

#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace orvane {
namespace {

// Because stat follows symbolic links, a link to a folder counts as a folder. A missing path gives
// false.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReportToStandardError(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

SpillFolderPrompts::SpillFolderPrompts(std::vector<std::string> folders, Report report)
    : folders_(std::move(folders)),
      report_(report ? std::move(report) : Report(ReportToStandardError)) {}

PromptAnswer SpillFolderPrompts::ShowMessage(const std::string& text, PromptIcon,
                                             PromptButtons buttons) {
    return Answer(kProductName, text, buttons);
}

PromptAnswer SpillFolderPrompts::ShowApplicationMessage(const std::string& text, PromptIcon,
                                                        PromptButtons buttons) {
    return Answer(kProductName, text, buttons);
}

// No file name is ever offered, so a save question always ends as cancelled.
std::optional<std::string> SpillFolderPrompts::AskSaveFile(const std::string&) {
    return std::nullopt;
}

// The shortage is reported, and false declines to choose again.
bool SpillFolderPrompts::AskLowSpaceChooseAgain() {
    report_(std::string(kProductName) +
            ": There is not enough space in the destination you have selected.");
    return false;
}

std::optional<std::string> SpillFolderPrompts::PickFolder(const std::string&, const std::string&,
                                                          const std::string&) {
    // next_ only moves forward, so each listed folder is offered at most once and a skipped entry
    // is never tried again.
    while (next_ < folders_.size()) {
        const std::string& folder = folders_[next_++];
        if (IsFolder(folder)) {
            report_(std::string(kProductName) + ": continuing in " + folder);
            return folder;
        }
        report_(std::string(kProductName) + ": " + folder + " is not a folder; skipped");
    }
    return std::nullopt;
}

// The only OK/Cancel question the writer asks is whether to go on in another folder: yes, as
// long as the list has one. Yes/No questions (replace a file, create a folder) get No.
PromptAnswer SpillFolderPrompts::Answer(const std::string& caption, const std::string& text,
                                        PromptButtons buttons) {
    report_(caption + ": " + text);
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::OkCancel:
        // FoldersLeft also counts entries that PickFolder will later skip as non-folders. An Ok
        // here can therefore be followed by PickFolder returning nothing.
        if (FoldersLeft() > 0)
            return PromptAnswer::Ok;
        report_(caption + ": no spill folder left; stopping");
        return PromptAnswer::Cancel;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    }
    // This is reached only for a buttons value outside the three handled cases.
    return PromptAnswer::Cancel;
}

} // namespace orvane
