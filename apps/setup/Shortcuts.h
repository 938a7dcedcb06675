#pragma once

#include <string>

// The product's links: desktop entries on the desktop and in the "Orvane" folder of the
// programs menu, each with the product's icon.
namespace orvane::setup {

class MessageBinding;

// Link names as the product knows them; the files are named by DesktopFileName().
inline constexpr const char* kRaidLinkName = "Orvane RAID5 Linearizer";
inline constexpr const char* kOtherMainLinkName = "Orvane RAID5";
inline constexpr const char* kUninstallLinkName = "Uninstall Raid5.lnk";
inline constexpr const char* kMenuFolderName = "Orvane";
// The icon file the links show, in the Windows folder.
inline constexpr const char* kIconFileName = "Orvane.png";

// The programs menu's product folder: folders::ProgramsFolder() + "/Orvane".
std::string MenuFolder();

// Writes the product's icon (from setup's own artwork) into folder as kIconFileName. Returns
// its path, or empty when setup carries no icon or it cannot be written (links then show the
// desktop's default).
std::string InstallProductIcon(const std::string& folder);

// Writes the desktop entry for linkName ("X.lnk" or "X", giving "X.desktop") into
// shortcutFolder: target run without arguments from workingFolder, description as its
// comment, icon (a path, or empty). Returns an empty text, or the system's reason it could
// not be written.
std::string CreateShortcut(const std::string& shortcutFolder, const std::string& target,
                           const std::string& linkName, const std::string& workingFolder,
                           const std::string& description, const std::string& icon);

// The uninstaller's menu entry, made right after the uninstaller was copied into the Windows
// folder. Its working folder is the Windows folder, the uninstaller's own.
void CreateUninstallShortcut(const std::string& windowsFolder);

// The shortcut step after a complete copy: asks message messageBase + 10 (shortcuts on the
// desktop? Yes/No), then writes the menu entry of "OVraid5DS.exe" ("Orvane RAID5
// Linearizer") and, after Yes, its desktop entry; "OVraid5.exe" ("Orvane RAID5") gets its
// own entries only when it is not the same program. The menu folder and the desktop folder
// are made when missing; desktop entries that cannot be made are said in one box. Returns
// false when the question's text could not be fetched ("Unable to Parse Text" was shown):
// the run ends.
bool CreateProductShortcuts(MessageBinding& binding, const std::string& installFolder,
                            const std::string& windowsFolder);

} // namespace orvane::setup
