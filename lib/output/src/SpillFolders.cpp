/*
 * Offers spill folders one at a time, in list order, when a destination is blocked, and reports
 * each step through say_. The cursor next_ is shared. NextFolder moves it past every entry it
 * tries. UsedAlready moves it past any entry that is the same directory as a folder already used,
 * so calling it before NextFolder keeps those entries from being offered.
 */
#include "orvane/output/SpillFolders.h"

#include "orvane/output/FreeSpace.h"

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace orvane {
namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

SpillFolders::SpillFolders(std::vector<std::string> folders, Say say)
    : folders_(std::move(folders)), say_(std::move(say)) {}

std::optional<std::string> SpillFolders::NextFolder(const BlockedDestination& blocked) {
    lastBlocked_ = blocked;
    if (blocked.why == BlockedDestination::Why::NoRoom)
        say_("not enough room in " + blocked.folder + " for the next fragment " +
             RoomFigures(blocked.freeBytes, blocked.neededMiB));
    // next_ also moves past entries that are not folders, so each entry is tried at most once over
    // all calls; once the list is spent, every call returns nothing.
    while (next_ < folders_.size()) {
        const std::string& folder = folders_[next_++];
        if (IsFolder(folder)) {
            say_("continuing in " + folder);
            return folder;
        }
        say_(folder + " is not a folder; skipped");
    }
    return std::nullopt;
}

void SpillFolders::UsedAlready(const std::vector<std::string>& folders) {
    for (const std::string& used : folders) {
        struct stat usedInfo {};
        if (::stat(used.c_str(), &usedInfo) != 0)
            continue;
        // Matching by device and inode finds the same folder under another path name; next_ only
        // grows, so matches at k=1 and k=3 leave it at 4.
        for (std::size_t k = 0; k < folders_.size(); ++k) {
            struct stat info {};
            if (::stat(folders_[k].c_str(), &info) == 0 && info.st_dev == usedInfo.st_dev &&
                info.st_ino == usedInfo.st_ino)
                next_ = std::max(next_, k + 1);
        }
    }
}

void SpillFolders::Report(const WriterProblem& problem) {
    if (problem.kind == WriterProblem::Kind::Unchecked)
        say_("note: " + problem.reason);
    else
        say_(problem.Text(": "));
}

} // namespace orvane
