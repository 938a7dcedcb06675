/*
 * Finds a file in one folder by a name compared without ASCII case. The exact name is tried with
 * stat first. Otherwise the listing is scanned for names that are equal after folding A-Z, and the
 * smallest such name in byte order that is not a folder is kept.
 */
#include "FindFileNoCase.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orvane {
namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links. Anything that exists and is not a directory counts, devices and
    // pipes included.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Independent of the locale: only A-Z and a-z pair up.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

} // namespace

std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    // A name with a slash would reach below the folder instead of naming an entry in it, so it is
    // refused.
    if (folder.empty() || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string exact = folder + "/" + name;
    if (IsFile(exact))
        return exact;

    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return {};
    std::string best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (!EqualNoCase(candidate, name))
            continue;
        // The string comparison comes first, so stat runs only for a match that would beat best.
        // Keeping the smallest name makes the answer independent of the order readdir returns
        // entries in.
        if ((best.empty() || candidate < best) && IsFile(folder + "/" + candidate))
            best = candidate;
    }
    ::closedir(dir);
    return best.empty() ? std::string() : folder + "/" + best;
}

} // namespace orvane
