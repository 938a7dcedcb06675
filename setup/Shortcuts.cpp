/*
 * Writes the product's desktop entries. CreateShortcut turns a link name into a .desktop file name
 * and an entry name and hands both to WriteDesktopEntry. The uninstaller's entry goes into the
 * menu folder only. The product's two programs each get a menu entry and, after a Yes to the
 * question, a desktop entry too.
 */
#include "Shortcuts.h"

#include "DesktopEntry.h"
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "MessageBinding.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

namespace orvane::setup {
namespace {} // namespace

std::string MenuFolder() {
    return JoinPath(folders::ProgramsFolder(), kMenuFolderName);
}

bool CreateShortcut(const std::string& shortcutFolder, const std::string& target,
                    const std::string& linkName, const std::string& workingFolder,
                    const std::string& description) {
    const std::string fileName = DesktopFileName(linkName);
    // A shell link shows its file name; the entry's Name is that name without extension.
    const std::string name = fileName.substr(0, fileName.size() - std::string(".desktop").size());
    return WriteDesktopEntry(JoinPath(shortcutFolder, fileName),
                             {name, target, workingFolder, description});
}

void CreateUninstallShortcut(const std::string& windowsFolder) {
    const std::string menu = MenuFolder();
    MakeFolders(menu);
    // The result is discarded; a missing uninstall link does not stop the copy loop.
    CreateShortcut(menu, JoinPath(windowsFolder, std::string(kUninstaller)), kUninstallLinkName,
                   windowsFolder, "Uninstall");
}

bool CreateProductShortcuts(MessageBinding& binding, const std::string& installFolder) {
    const std::optional<std::string> question =
        binding.FetchOrReport(binding.messageBase + kMsgDesktopQuestion);
    if (!question)
        return false;
    const bool onDesktop =
        ShowMessageBox(*question, BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes;

    struct ProgramLink {
        std::string_view file;
        const char* name;
    };
    const ProgramLink links[] = {{kRaidProgram, kRaidLinkName},
                                 {kOtherMainProgram, kOtherMainLinkName}};
    const std::string menu = MenuFolder();
    const std::string workingFolder = JoinPath(installFolder, "");
    for (const ProgramLink& link : links) {
        MakeFolders(menu);
        const std::string target = JoinPath(installFolder, std::string(link.file));
        // The desktop entry is written before the menu entry. Both results are ignored, so the
        // function returns true once the question was fetched.
        if (onDesktop)
            CreateShortcut(folders::DesktopFolder(), target, link.name, workingFolder, link.name);
        CreateShortcut(menu, target, link.name, workingFolder, link.name);
    }
    return true;
}

} // namespace orvane::setup
