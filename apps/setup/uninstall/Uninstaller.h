#pragma once

#include <string>

// The product's uninstaller ("UninstallOVRaid5.exe"): removes what setup installed.
namespace orvane::uninstall {

// What one removal left behind.
struct RemovalResult {
    int removed = 0;         // files and links deleted
    bool folderKept = false; // the installation folder still holds files setup did not put there
};

// Asks for confirmation (Yes/No), removes the installation, says how it went. Every box has
// the caption "Orvane". Returns the exit status: 0 in every case.
int RunUninstaller();

// The removal itself, without questions:
//   - the installation folder (the install record's FilePath): the files setup copied there,
//     then the folder if nothing else is left in it;
//   - the copies in the Windows folder ("Diskpeek.exe", "pane1.BMP", "pane1a.bmp",
//     "pane2.bmp", "UninstallOVRaid5.exe", the icon "Orvane.png") and the system folder
//     ("drvreset.bat"), then these folders if empty;
//   - the desktop entries and the programs menu's "Orvane" entries and folder;
//   - the other folders setup made (its list in the store), deepest first, each if empty;
//   - the product's keys in the store of the user running it (for root, the machine's): the
//     install record, the list of folders setup made and the disk inventory.
// Only the named files are deleted; anything else a folder holds stays, and so does the
// folder. A name that is a folder is never deleted.
RemovalResult RemoveInstallation(const std::string& installFolder);

} // namespace orvane::uninstall
