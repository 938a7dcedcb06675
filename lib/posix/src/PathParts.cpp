/*
 * Splits and joins paths as plain text at their last "/", with no file system lookup and no
 * handling of "." or "..".
 */
#include "orvane/posix/PathParts.h"

namespace orvane::posix {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at index 0 is kept, and any other last slash is cut: "a//x" gives "a/", while "//x"
    // gives "/".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

} // namespace orvane::posix
