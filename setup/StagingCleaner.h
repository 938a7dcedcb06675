#pragma once

#include <string>

namespace orvane::setup {

// The quit path's clean-up of the staging folder (folders::StagingFolder()): deletes the
// staged copies of rows 1 to 11 of the install table, the catalogues, the old helper
// libraries "textcodec.dll" and "TextPickNTFS.dll" and "setup.exe", then removes the folder
// if that left it empty. The other staged files stay, and so does the folder with them.
//
// The staging folder sits in the shared temporary folder, so the clean-up trusts nothing it
// finds there: it does nothing unless the folder is a real folder (not a symbolic link)
// owned by the user running setup, and it deletes only plain files, following no symbolic
// link. Failures are ignored.
void CleanStagingFolder();

// The same on a given folder; CleanStagingFolder() calls it with the staging folder.
void CleanStagingFolderAt(const std::string& folder);

} // namespace orvane::setup
