#pragma once

#include <string>

class QWidget;

namespace orvane::setup {

// Lets the user choose a folder. path holds the folder to start in (may be empty) and, when
// the result is non-zero, the chosen folder. owner is the widget the chooser belongs to (may
// be null). With legacyFlag 0 the chooser is the folder browser: Qt's own directory dialog
// showing folders only; with legacyFlag 1 it is LegacyFolderDialog, the classic save dialog
// reduced to choosing a folder. Returns 0, with path unchanged, when the user cancels.
int BrowseForFolder(std::string& path, QWidget* owner, int legacyFlag, const std::string& title);

} // namespace orvane::setup
