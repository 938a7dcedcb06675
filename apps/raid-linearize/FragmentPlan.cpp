/*
 * Checks, before anything is written, that the names the image's later fragments will take are
 * free of files the writer would refuse. LaterFragments predicts how many fragments follow the
 * first from the row count and size. CheckFragmentPlan first rejects an output whose own name is a
 * later fragment's name. It then lists the output's folder and every spill folder once each, using
 * NumberIn to spot the plan's names. It returns the first reason as one line, or empty.
 */
#include "FragmentPlan.h"

#include "orvane/output/FragmentNames.h"
#include "orvane/posix/PathParts.h"

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace orvane::linearize {
namespace {

// The fragment number a file name carries, or 0 when it is not one of the plan's names.
std::uint64_t NumberIn(const std::string& name, const std::string& stem, std::uint64_t last) {
    // At most 19 digits, so stoull cannot overflow 64 bits; a name equal to the stem carries no
    // number.
    if (!name.starts_with(stem) || name.size() == stem.size() || name.size() - stem.size() > 19)
        return 0;
    const std::string digits = name.substr(stem.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const std::uint64_t number = std::stoull(digits);
    // The name must round-trip through FragmentFileName, so digits with other padding or leading
    // zeros than it produces are not one of the plan's names.
    if (number == 0 || number > last || number > UINT32_MAX ||
        FragmentFileName(stem, static_cast<std::uint32_t>(number)) != name)
        return 0;
    return number;
}

std::string Taken(std::uint64_t number, const std::string& path, const std::string& what) {
    // The output itself is fragment 1, so the file numbered n is fragment n + 1.
    return "fragment " + std::to_string(number + 1) + " of the image would be written to " + path +
           ", " + what;
}

} // namespace

std::uint64_t LaterFragments(std::uint64_t rows, std::uint64_t rowBytes,
                             std::uint64_t fragmentBytes) {
    if (fragmentBytes == 0 || rows == 0 || rowBytes == 0)
        return 0;
    // A fragment closes at the first row top where it holds fragmentBytes or more. With
    // fragmentBytes 1000 and rowBytes 300 that is 4 rows. Ten rows then make 3 fragments: 2 later
    // ones.
    const std::uint64_t rowsPerFragment = (fragmentBytes + rowBytes - 1) / rowBytes;
    return (rows + rowsPerFragment - 1) / rowsPerFragment - 1;
}

std::string CheckFragmentPlan(const FragmentPlan& plan, const PlanGuards& guards) {
    // With no later fragments there are no fragment names to collide.
    if (plan.laterFragments == 0)
        return {};
    const std::string outputName = posix::FileNameOf(plan.output);
    const std::string stem = FragmentStem(outputName, FragmentNaming::LastExtension);
    // For example, -o y.001 makes the output's own name that of fragment 2.
    if (const std::uint64_t number = NumberIn(outputName, stem, plan.laterFragments)) {
        return "-o " + plan.output + ": fragment " + std::to_string(number + 1) +
               " of the image would take the output's own name (the fragments after " + outputName +
               " are " + FragmentFileName(stem, 1) + ", " + FragmentFileName(stem, 2) +
               ", ...); choose an output name whose last extension is not a number";
    }
    struct stat outputInfo {};
    // lstat, so a link given as the output is compared by the link's own identity.
    const bool outputExists = ::lstat(plan.output.c_str(), &outputInfo) == 0;

    std::vector<std::string> folders = {posix::FolderOf(plan.output)};
    folders.insert(folders.end(), plan.spillFolders.begin(), plan.spillFolders.end());
    // Folders are told apart by device and inode, so a folder named twice is listed once; one that
    // cannot be stat'ed is skipped.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : folders) {
        struct stat folderInfo {};
        if (::stat(folder.c_str(), &folderInfo) != 0 ||
            !seen.insert({folderInfo.st_dev, folderInfo.st_ino}).second)
            continue;
        // Only the names already there can be in the way: one look at each folder.
        std::error_code error;
        // A listing error ends that folder's walk quietly; the writer checks every fragment again
        // when it opens it.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            const std::uint64_t number = NumberIn(name, stem, plan.laterFragments);
            if (number == 0)
                continue;
            const std::string path = posix::JoinPath(folder, name);
            struct stat info {};
            // A name that is gone by now is skipped.
            if (::lstat(path.c_str(), &info) != 0)
                continue;
            // The link test comes before any identity test, since the identity of a link is not
            // the file it names.
            if (S_ISLNK(info.st_mode))
                return Taken(number, path,
                             "which is a symbolic link (links are never followed "
                             "for writing; remove it or choose another output name)");
            if (!S_ISREG(info.st_mode))
                return Taken(number, path, "which is not a regular file");
            const posix::FileIdentity identity = posix::IdentityOf(info);
            if (guards.list && identity == *guards.list)
                return Taken(number, path, "which is the list of lost sectors (--bad-sectors)");
            if (guards.map && identity == *guards.map)
                return Taken(number, path, "which is the map (--map)");
            if (outputExists && identity == posix::IdentityOf(outputInfo))
                return Taken(number, path, "which is another name of the output");
            if (info.st_nlink > 1)
                return Taken(number, path,
                             "which has other names (hard links) that would change too");
            if (info.st_uid != ::geteuid())
                return Taken(number, path, "which belongs to another user");
            // A name that is a member's is refused with the member check's own reason.
            if (guards.members != nullptr) {
                if (const std::string refusal = guards.members->CheckPath(path).refusal;
                    !refusal.empty())
                    return Taken(number, path, "but " + refusal);
            }
        }
    }
    return {};
}

} // namespace orvane::linearize
