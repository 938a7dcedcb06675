/*
 * Keeps the install folder in one function-local static string, created on first use and shared by
 * both accessors.
 */
#include "InstallFolder.h"

namespace orvane {
namespace {

std::string& Folder() {
    static std::string folder;
    return folder;
}

} // namespace

const std::string& InstallFolder() {
    return Folder();
}

void SetInstallFolder(std::string folder) {
    Folder() = std::move(folder);
}

} // namespace orvane
