/*
 * Makes the product's menu and desktop entries as desktop entry files, plus the uninstaller's menu
 * entry and the product icon written out of the built-in resources. CreateShortcut turns a link
 * name into a .desktop file name and writes the entry; the other functions choose targets, folders
 * and icon and then call it. CreateProductShortcuts first asks about the desktop through the
 * message library and makes nothing when that text cannot be fetched. Results of menu entries are
 * not checked; a desktop failure gives one warning.
 */
#include "Shortcuts.h"

#include "DesktopEntry.h"
#include "FileCopy.h"
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "MadeFolders.h"
#include "MessageBinding.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"

#include <QFile>
#include <fstream>
#include <iterator>

namespace orvane::setup {
namespace {

constexpr const char* kIconResource = ":/setup/icon128-256.png";

// Compares byte by byte, lengths included. A file that cannot be opened counts as different, so a
// missing second program still gets its own entries.
bool SameContent(const std::string& a, const std::string& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    if (!first || !second)
        return false;
    return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

// Empty when no icon was installed in the windows folder, and entries are then written with an
// empty icon.
std::string IconIn(const std::string& windowsFolder) {
    const std::string path = JoinPath(windowsFolder, kIconFileName);
    return PathExists(path) ? path : std::string();
}

} // namespace

std::string MenuFolder() {
    return JoinPath(folders::ProgramsFolder(), kMenuFolderName);
}

std::string InstallProductIcon(const std::string& folder) {
    QFile icon(QString::fromLatin1(kIconResource));
    if (!icon.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = icon.readAll();
    const std::string path = JoinPath(folder, kIconFileName);
    // Mode 0644 lets every user read the icon. A failed write answers empty, just as an unreadable
    // resource does.
    if (!WriteFileReplacing(path, std::string(bytes.constData(), std::size_t(bytes.size())), 0644)
             .empty())
        return {};
    return path;
}

std::string CreateShortcut(const std::string& shortcutFolder, const std::string& target,
                           const std::string& linkName, const std::string& workingFolder,
                           const std::string& description, const std::string& icon) {
    const std::string fileName = DesktopFileName(linkName);
    // A shell link shows its file name; the entry's Name is that name without extension.
    const std::string name = fileName.substr(0, fileName.size() - std::string(".desktop").size());
    const std::string path = JoinPath(shortcutFolder, fileName);
    return WriteDesktopEntry(path, {name, target, workingFolder, description, icon})
               ? std::string()
               : "cannot write " + path;
}

void CreateUninstallShortcut(const std::string& windowsFolder) {
    const std::string menu = MenuFolder();
    MakeFolders(menu);
    CreateShortcut(menu, JoinPath(windowsFolder, std::string(kUninstaller)), kUninstallLinkName,
                   windowsFolder, "Uninstall", IconIn(windowsFolder));
}

bool CreateProductShortcuts(MessageBinding& binding, const std::string& installFolder,
                            const std::string& windowsFolder) {
    const std::optional<std::string> question =
        binding.FetchOrReport(binding.messageBase + kMsgDesktopQuestion);
    if (!question)
        return false;
    // Any answer other than Yes, including a closed box, means no desktop entries.
    const bool onDesktop =
        ShowMessageBox(*question, BoxIcon::Question, BoxButtons::YesNo) == BoxAnswer::Yes;

    struct ProgramLink {
        std::string_view file;
        const char* name;
    };
    std::vector<ProgramLink> links = {{kRaidProgram, kRaidLinkName}};
    const std::string raid = JoinPath(installFolder, std::string(kRaidProgram));
    const std::string other = JoinPath(installFolder, std::string(kOtherMainProgram));
    // Two entries that start the same program would only puzzle: the second program gets its
    // own entries only when it is a program of its own.
    if (!SameContent(raid, other))
        links.push_back({kOtherMainProgram, kOtherMainLinkName});

    const std::string icon = IconIn(windowsFolder);
    const std::string menu = MenuFolder();
    MakeFolders(menu);
    const std::string workingFolder = JoinPath(installFolder, "");
    for (const ProgramLink& link : links)
        CreateShortcut(menu, JoinPath(installFolder, std::string(link.file)), link.name,
                       workingFolder, link.name, icon);

    if (onDesktop) {
        const std::string desktop = folders::DesktopFolder();
        std::string problem = MakeFolders(desktop);
        // The first failure, in making the desktop folder or in any entry, skips the remaining
        // entries and is the one reported.
        for (const ProgramLink& link : links) {
            if (problem.empty())
                problem = CreateShortcut(desktop, JoinPath(installFolder, std::string(link.file)),
                                         link.name, workingFolder, link.name, icon);
        }
        if (!problem.empty())
            ShowMessageBox("The desktop entries could not be made in " + desktop + ": " + problem +
                               ".",
                           BoxIcon::Warning);
    }
    // True even when entries failed; false only when the question could not be fetched, after
    // FetchOrReport has already shown its error.
    return true;
}

} // namespace orvane::setup
