/*
 * Shows a /proc/self/fd path as the path readlink gives for its handle, and any other path as
 * given, either escaped by posix::ShownName.
 */
#include "MemberPathText.h"

#include "orvane/posix/ShownText.h"

#include <climits>
#include <unistd.h>

namespace orvane {

std::string MemberPathText(const std::string& walkPath) {
    if (!walkPath.starts_with("/proc/self/fd/"))
        return posix::ShownName(walkPath);
    char target[PATH_MAX];
    // readlink does not terminate the text, so the returned length bounds the view.
    const ssize_t length = ::readlink(walkPath.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target || target[0] != '/')
        return posix::ShownName(walkPath); // closed already, or not a file of a folder
    return posix::ShownName(std::string_view(target, static_cast<std::size_t>(length)));
}

} // namespace orvane
