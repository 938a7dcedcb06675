/*
 * Builds the ordered list of catalogue paths to try from the record's path and language and the
 * library's folder. Small helpers test for a folder, join with one slash, and take a path's folder
 * ("." for a bare name, "/" for a root file). Only stat is consulted; no catalogue is opened here.
 */
#include "CatalogueLocation.h"

#include <sys/stat.h>

namespace orvane::msglib {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::vector<std::string> CatalogueCandidates(const std::string& filePath,
                                             const std::string& language,
                                             const std::string& libraryFolder) {
    const bool french = language == "French";
    const std::string name = french ? kFrenchCatalogue : kEnglishCatalogue;
    std::vector<std::string> candidates;
    if (!filePath.empty()) {
        if (IsFolder(filePath))
            candidates.push_back(Join(filePath, name));
        else if (french)
            candidates.push_back(Join(FolderOf(filePath), name));
        else
            candidates.push_back(filePath);
    }
    if (!libraryFolder.empty())
        candidates.push_back(Join(libraryFolder, name));
    return candidates;
}

} // namespace orvane::msglib
