/*
 * Checks and creates absolute folder paths for the folder picker and reports problems in the
 * application message box of UserPrompts. CheckFolderPath walks the path one component at a time
 * with IsValidFolderName and, when creating, makes each prefix with mkdir before it looks at the
 * next. ValidateFolder runs it first as a plain check, asks before creating anything, then runs it
 * again to create.
 */
#include "orvane/prompts/FolderCheck.h"

#include <string_view>
#include <sys/stat.h>

namespace orvane {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderText(const std::string& path, const char* tail) {
    return "The folder:\n\n" + path + "\n\n" + tail;
}

void Report(int answer, const std::string& path, UserPrompts& prompts) {
    const char* tail = answer == kFolderInvalid ? "is invalid. Please reenter."
                                                : "can not be created. Please double check.";
    prompts.ShowApplicationMessage(FolderText(path, tail), PromptIcon::Warning, PromptButtons::Ok);
}

} // namespace

bool IsValidFolderName(const std::string& name) {
    if (name.empty())
        return false;
    constexpr std::string_view kBadEnds = "\t .";
    if (kBadEnds.find(name.front()) != std::string_view::npos ||
        kBadEnds.find(name.back()) != std::string_view::npos)
        return false;
    return name.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

int CheckFolderPath(const std::string& path, bool checkOnly) {
    if (path.empty() || path.front() != '/')
        return kFolderInvalid;
    if (path == "/")
        return checkOnly || IsFolder(path) ? kFolderGood : kFolderNotCreatable;

    // "/srv/a/b": components "srv", "a", "b", each checked and (when creating) made in turn,
    // so "/srv" exists before "/srv/a" is made.
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        // An empty component from "//" fails here, because IsValidFolderName rejects an empty
        // name.
        if (!IsValidFolderName(path.substr(start, end - start)))
            return kFolderInvalid;
        if (!checkOnly) {
            const std::string upToHere = path.substr(0, end);
            ::mkdir(upToHere.c_str(), 0777); // an existing folder is fine; checked just below
            if (!IsFolder(upToHere))
                return kFolderNotCreatable;
        }
        if (slash == std::string::npos)
            return kFolderGood;
        start = slash + 1;
        if (start == path.size())
            return kFolderInvalid; // "/srv/a/": a separator after the last component
    }
}

int ValidateFolder(const std::string& path, UserPrompts& prompts) {
    int answer = CheckFolderPath(path, true);
    if (answer != kFolderGood) {
        Report(answer, path, prompts);
        return answer;
    }
    if (IsFolder(path))
        return kFolderGood;
    // Any answer but Yes, a box closed without a button included, declines.
    if (prompts.ShowApplicationMessage(
            FolderText(path, "does not exist. Do you want the folder to be created?"),
            PromptIcon::Question, PromptButtons::YesNo) != PromptAnswer::Yes)
        return kFolderDeclined;
    // Creating can still fail after the path passed the check, for example on a folder without
    // write permission, and that failure is reported as not creatable.
    answer = CheckFolderPath(path, false);
    if (answer != kFolderGood)
        Report(answer, path, prompts);
    return answer;
}

} // namespace orvane
