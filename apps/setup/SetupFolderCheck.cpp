/*
 * Decides whether the folder setup runs from can be trusted by checking three levels in turn:
 * every folder above it up to the root, the folder itself, then each entry below it. The path is
 * made canonical first, so links in the given path cannot hide where the tree really lies. Every
 * owner check accepts only root or the effective user. The first problem found ends the check and
 * becomes the one-line answer, which SetupFolderIsSafe prints.
 */
#include "SetupFolderCheck.h"

#include "InstallPaths.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::setup {
namespace {

namespace fs = std::filesystem;

bool TrustedOwner(uid_t owner) {
    return owner == 0 || owner == geteuid();
}

// What is wrong with one thing of the folder or below it (not followed when a link).
std::string EntryProblem(const std::string& path, const fs::path& tree) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return path + " cannot be examined";
    if (!TrustedOwner(info.st_uid))
        return path + " belongs to user " + std::to_string(info.st_uid);
    // A link's own mode bits mean nothing, so only where it resolves is checked. canonical fails
    // on a dangling link, which then counts as leading out.
    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const fs::path target = fs::canonical(path, error);
        // The trailing slash keeps "/a/setup2" from passing as inside "/a/setup".
        const std::string inside = tree.string() + "/";
        if (error || (target != tree && target.string().rfind(inside, 0) != 0))
            return path + " is a link leading out of " + tree.string();
        return {};
    }
    if ((info.st_mode & 022) != 0)
        return path + " is writable by other users";
    return {};
}

} // namespace

std::string SetupFolderProblem(const std::string& folder) {
    std::error_code error;
    const fs::path tree = fs::canonical(folder, error);
    if (error)
        return folder + " cannot be examined: " + error.message();

    // Starts from the canonical tree's parent, so no link can make a folder above it look
    // different from the one really used.
    for (fs::path above = tree.parent_path();; above = above.parent_path()) {
        struct stat info {};
        if (stat(above.c_str(), &info) != 0)
            return above.string() + " cannot be examined";
        if (!TrustedOwner(info.st_uid))
            return above.string() + ", a folder above " + tree.string() + ", belongs to user " +
                   std::to_string(info.st_uid);
        // A sticky folder such as /tmp lets others write to it but not move or delete this folder,
        // so it passes.
        if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0)
            return above.string() + ", a folder above " + tree.string() +
                   ", is writable by other users";
        if (above == above.root_path())
            break;
    }

    if (std::string problem = EntryProblem(tree.string(), tree); !problem.empty())
        return problem;
    // By default the iterator does not descend through links to folders, so each link is judged
    // only at its own entry by EntryProblem.
    fs::recursive_directory_iterator entry(tree, error);
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (std::string problem = EntryProblem(entry->path().string(), tree); !problem.empty())
            return problem;
    }
    // An error from opening or advancing the walk ends the loop; it is reported here instead of
    // passing an unread tree.
    if (error)
        return tree.string() + " cannot be read through: " + error.message();
    return {};
}

bool SetupFolderIsSafe() {
    const std::string problem = SetupFolderProblem(SetupFolder());
    if (problem.empty())
        return true;
    std::fprintf(stderr, "setup: %s; setup runs only from a folder no other user can change.\n",
                 problem.c_str());
    return false;
}

} // namespace orvane::setup
