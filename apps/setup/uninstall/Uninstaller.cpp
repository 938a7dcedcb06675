#include "Uninstaller.h"

#include "DesktopEntry.h"
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "MadeFolders.h"
#include "Shortcuts.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::uninstall {
namespace {

using setup::JoinPath;

constexpr const char* kNotInstalledText = "Orvane for RAID 5 is not installed on this computer.";
constexpr const char* kQuestionText =
    "Do you want to remove Orvane for RAID 5 and all of its components from this computer?";
constexpr const char* kDoneText = "Orvane for RAID 5 was removed from this computer.";

// Deletes path unless it is a folder (a symbolic link is deleted itself, never followed).
void RemoveFile(const std::string& path, RemovalResult& result) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return;
    if (unlink(path.c_str()) == 0)
        ++result.removed;
}

bool RemoveFolderIfEmpty(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}

// The folders setup made (a menu folder that was missing, the parents of the installation
// folder), deepest first, each only when empty: what was there before setup ran is not in
// the list, and what holds anything else stays.
void RemoveMadeFolders() {
    std::vector<std::string> made = setup::RecordedMadeFolders();
    const auto depth = [](const std::string& path) {
        return std::count(path.begin(), path.end(), '/');
    };
    std::stable_sort(
        made.begin(), made.end(),
        [&depth](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
    for (const std::string& folder : made)
        RemoveFolderIfEmpty(folder);
}

} // namespace

RemovalResult RemoveInstallation(const std::string& installFolder) {
    RemovalResult result;
    for (const setup::InstallFileRow& row : setup::kInstallFileTable) {
        if (row.extra != setup::ExtraCopy::WindowsFolderOnly)
            RemoveFile(JoinPath(installFolder, std::string(row.name)), result);
    }
    for (const std::string_view program : setup::kCommandLinePrograms)
        RemoveFile(JoinPath(installFolder, std::string(program)), result);
    if (setup::IsFolder(installFolder) && !RemoveFolderIfEmpty(installFolder))
        result.folderKept = true;

    const std::string windows = folders::WindowsFolder();
    const std::string system = folders::SystemFolder();
    for (const char* name : {"Diskpeek.exe", "pane1.BMP", "pane1a.bmp", "pane2.bmp",
                             "UninstallOVRaid5.exe", setup::kIconFileName})
        RemoveFile(JoinPath(windows, name), result);
    RemoveFile(JoinPath(system, "drvreset.bat"), result);
    // The system folder may lie inside the Windows folder: it goes first.
    RemoveFolderIfEmpty(system);
    RemoveFolderIfEmpty(windows);

    const std::string menu = setup::MenuFolder();
    for (const char* link : {setup::kRaidLinkName, setup::kOtherMainLinkName}) {
        RemoveFile(JoinPath(folders::DesktopFolder(), setup::DesktopFileName(link)), result);
        RemoveFile(JoinPath(menu, setup::DesktopFileName(link)), result);
    }
    RemoveFile(JoinPath(menu, setup::DesktopFileName(setup::kUninstallLinkName)), result);
    RemoveFolderIfEmpty(menu);
    RemoveMadeFolders();

    // The product's keys: the install record and the disk inventory (device paths, models and
    // sizes of this machine's disks). They go from the store of the user who runs this, which
    // for root is the machine's store.
    store::DeleteKeyTree(store::Root::ClassesRoot, setup::kRecordKey);
    store::DeleteKeyTree(store::Root::ClassesRoot, kInventoryKey);
    store::DeleteKeyTree(store::Root::ClassesRoot, setup::kMadeFoldersKey);
    return result;
}

int RunUninstaller() {
    std::string installFolder;
    setup::RegReadText(store::Root::ClassesRoot, setup::kRecordKey, "FilePath", installFolder);
    // While setup runs, or after it was quit, FilePath names the setup catalogue, not a
    // folder: there is no installation to remove.
    if (installFolder.empty() || installFolder.front() != '/' || !setup::IsFolder(installFolder)) {
        ShowMessageBox(kNotInstalledText, BoxIcon::Information);
        return 0;
    }
    if (ShowMessageBox(kQuestionText, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return 0;
    const RemovalResult result = RemoveInstallation(installFolder);
    std::string text = kDoneText;
    if (result.folderKept)
        text += "\nThe folder " + installFolder +
                " still holds files that Setup did not install; it was kept.";
    ShowMessageBox(text, BoxIcon::Information);
    return 0;
}

} // namespace orvane::uninstall
