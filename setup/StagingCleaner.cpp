#include "StagingCleaner.h"

#include "InstallFileTable.h"
#include "platform/Folders.h"

#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

constexpr std::string_view kOtherStagedFiles[] = {"TervixEnglish.dat", "TervixFrench.dat",
                                                  "textcodec.dll", "TextPickNTFS.dll", "setup.exe"};

// Deletes name in the open folder if it is a plain file; a symbolic link or anything else
// of that name stays.
void DeletePlainFile(int folder, std::string_view name) {
    const std::string entry(name);
    struct stat info {};
    if (fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        unlinkat(folder, entry.c_str(), 0);
}

} // namespace

void CleanStagingFolder() {
    CleanStagingFolderAt(folders::StagingFolder());
}

void CleanStagingFolderAt(const std::string& folder) {
    // O_NOFOLLOW refuses a symbolic link in the folder's own place; every later step works
    // relative to the descriptor, so swapping the path afterwards changes nothing.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
        close(fd);
        return;
    }
    for (const InstallFileRow& row : kInstallFileTable) {
        if (row.removedByStagingClean)
            DeletePlainFile(fd, row.name);
    }
    for (const std::string_view name : kOtherStagedFiles)
        DeletePlainFile(fd, name);
    close(fd);
    // Fails, as intended, while the folder still holds files; a symbolic link put in its
    // place meanwhile is not a folder and is not removed either.
    rmdir(folder.c_str());
}

} // namespace orvane::setup
