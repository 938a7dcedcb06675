/*
 * Builds and inspects setup's paths: JoinPath and ParentFolder are plain string rules,
 * ProgramFilesDir feeds DefaultInstallPath, and ProposedInstallPath falls back to that default.
 */
#include "InstallPaths.h"

#include "orvane/platform/Folders.h"
#include "orvane/platform/Store.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

std::string FormInstallPath(const std::string& folder) {
    return JoinPath(folder, kProductFolder);
}

std::string ProgramFilesDir() {
    const std::string stored =
        store::ReadValue(store::Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                         "ProgramFilesDir")
            .value_or("");
    // Only an absolute stored value is used; an empty or relative one gives the platform's folder.
    if (!stored.empty() && stored.front() == '/')
        return stored;
    return folders::ProgramFilesFolder();
}

std::string DefaultInstallPath() {
    return FormInstallPath(ProgramFilesDir());
}

std::string ProposedInstallPath(const std::string& recordedFilePath) {
    if (!recordedFilePath.empty() && recordedFilePath.front() == '/' && IsFolder(recordedFilePath))
        return recordedFilePath;
    return DefaultInstallPath();
}

std::string SetupFolder() {
    char buffer[PATH_MAX];
    // One byte is held back because readlink adds no terminating NUL; a failed or empty result
    // gives an empty folder.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    return ParentFolder(buffer);
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string ParentFolder(const std::string& path) {
    std::string trimmed = path;
    // Trailing separators go first, so "/a/b/" gives "/a"; the size check keeps a lone "/", whose
    // parent is "/". A bare name such as "a" has no separator and gives ".".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

} // namespace orvane::setup
