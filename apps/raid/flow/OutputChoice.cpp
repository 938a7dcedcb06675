#include "OutputChoice.h"

#include "orvane/posix/PathParts.h"

#include <sys/stat.h>

namespace orvane {
namespace {

// Anything at the name counts, a symbolic link that leads nowhere included: answering Yes
// lets the writer replace the name itself.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool EndsInImg(const std::string& name) {
    if (name.size() < 3)
        return false;
    const std::string tail = name.substr(name.size() - 3);
    return tail == "img" || tail == "IMG";
}

} // namespace

std::optional<std::string> ArrangementPathFor(const std::string& chosenPath) {
    const std::size_t nameStart = chosenPath.rfind('/') + 1; // 0 when there is no "/"
    std::string folder = chosenPath.substr(0, nameStart);
    std::string name = chosenPath.substr(nameStart);
    // ASCII only: upper-casing bytes of a UTF-8 name one by one would corrupt it.
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (name.find('.') == std::string::npos)
        name += ".img";
    if (!EndsInImg(name))
        return std::nullopt;
    return folder + name;
}

bool ChooseOutputFile(ArrangementJob& job, UserPrompts& prompts, const FreeSpaceTest& freeSpace) {
    std::string previousAnswer;
    for (;;) {
        const std::optional<std::string> chosen = prompts.AskSaveFile(previousAnswer);
        if (!chosen) {
            if (prompts.ShowMessage("Do you want to abort the arrangement file creation",
                                    PromptIcon::Question,
                                    PromptButtons::YesNo) == PromptAnswer::Yes)
                return false;
            continue;
        }
        previousAnswer = *chosen;

        const std::optional<std::string> path = ArrangementPathFor(*chosen);
        if (!path) {
            prompts.ShowMessage("Invalid Extension", PromptIcon::Error, PromptButtons::Ok);
            continue;
        }
        // The save dialog confirmed replacing the file it returned; any other existing file
        // (".img" appended, or the name's case changed) is asked about here.
        if (*path != *chosen && Exists(*path) &&
            prompts.ShowMessage(*path + " already exists. Do you want to overwrite this file?",
                                PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
            continue;

        job.outputPath = *path;
        if (freeSpace.HasRoomForFragment(job.outputPath)) {
            job.outputName = posix::FileNameOf(job.outputPath);
            return true;
        }
        if (!prompts.AskLowSpaceChooseAgain())
            return false;
    }
}

} // namespace orvane
