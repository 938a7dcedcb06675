#include "MadeFolders.h"

#include "InstallPaths.h"
#include "orvane/platform/Store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

constexpr mode_t kFolderMode = 0755;

// The path dialog makes folders on the UI thread, the worker on its own.
std::mutex& MadeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& Made() {
    static std::vector<std::string> made;
    return made;
}

void Remember(const std::string& folder) {
    const std::lock_guard<std::mutex> lock(MadeMutex());
    Made().push_back(folder);
}

std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string MakeFolder(const std::string& folder) {
    const std::string path = Trimmed(folder);
    if (mkdir(path.c_str(), kFolderMode) != 0)
        return std::strerror(errno);
    // mkdir applies the umask; the folder is set to its mode through a handle on the very
    // folder just made, never by a name someone could have swapped meanwhile.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string reason;
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0)
        reason = std::strerror(errno);
    else if (info.st_uid != geteuid())
        reason = "the folder made is not this user's";
    else if (fchmod(fd, kFolderMode) != 0)
        reason = std::strerror(errno);
    if (fd >= 0)
        close(fd);
    if (reason.empty())
        Remember(path);
    return reason;
}

std::string MakeFolders(const std::string& folder) {
    const std::string path = Trimmed(folder);
    if (path.empty() || IsFolder(path))
        return {};
    // The missing folders, innermost first, up to the first one that exists.
    std::vector<std::string> missing;
    for (std::string at = path; !PathExists(at); at = ParentFolder(at)) {
        missing.push_back(at);
        if (at == "/" || at == ".")
            break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        std::string reason = MakeFolder(*at);
        if (!reason.empty() && !IsFolder(*at))
            return reason;
    }
    return IsFolder(path) ? std::string() : std::strerror(ENOTDIR);
}

std::vector<std::string> FoldersMadeSoFar() {
    const std::lock_guard<std::mutex> lock(MadeMutex());
    return Made();
}

void RecordMadeFolders() {
    std::vector<std::string> made;
    {
        const std::lock_guard<std::mutex> lock(MadeMutex());
        made.swap(Made());
    }
    std::vector<std::string> list = RecordedMadeFolders();
    const std::size_t before = list.size();
    for (const std::string& folder : made) {
        if (IsFolder(folder) && std::find(list.begin(), list.end(), folder) == list.end())
            list.push_back(folder);
    }
    std::vector<store::StoreValue> values;
    for (std::size_t i = before; i < list.size(); ++i)
        values.push_back({kMadeFoldersKey, std::to_string(i + 1), list[i]});
    if (!values.empty())
        store::WriteStrings(store::Root::ClassesRoot, values);
}

std::vector<std::string> RecordedMadeFolders() {
    std::vector<std::string> list;
    // Only the user's own store: a user's list never starts from the machine's.
    if (!store::KeyExistsInUserStore(store::Root::ClassesRoot, kMadeFoldersKey))
        return list;
    for (int i = 1;; ++i) {
        std::optional<std::string> folder =
            store::ReadValue(store::Root::ClassesRoot, kMadeFoldersKey, std::to_string(i));
        if (!folder)
            return list;
        list.push_back(std::move(*folder));
    }
}

} // namespace orvane::setup
