#pragma once

#include <string>

// The product's links: desktop entries on the desktop and in the "Orvane" folder of the
// programs menu.
namespace orvane::setup {

class MessageBinding;

// Link names as the product knows them; the files are named by DesktopFileName().
inline constexpr const char* kRaidLinkName = "Orvane RAID5 Linearizer";
inline constexpr const char* kOtherMainLinkName = "Orvane RAID5";
inline constexpr const char* kUninstallLinkName = "Uninstall Raid5.lnk";
inline constexpr const char* kMenuFolderName = "Orvane";

// The programs menu's product folder: folders::ProgramsFolder() + "/Orvane".
std::string MenuFolder();

// Writes the desktop entry for linkName ("X.lnk" or "X", giving "X.desktop") into
// shortcutFolder: target run without arguments from workingFolder, description as its
// comment. True on success; callers ignore failures, as a missing link never stops setup.
bool CreateShortcut(const std::string& shortcutFolder, const std::string& target,
                    const std::string& linkName, const std::string& workingFolder,
                    const std::string& description);

// The uninstaller's menu entry, made right after the uninstaller was copied into the
// Windows folder. Its working folder is the Windows folder, the uninstaller's own.
void CreateUninstallShortcut(const std::string& windowsFolder);

// The shortcut step after a complete copy: asks message messageBase + 10 (shortcuts on the
// desktop? Yes/No), then for "OVraid5DS.exe" ("Orvane RAID5 Linearizer") and "OVraid5.exe"
// ("Orvane RAID5") writes the menu entry and, after Yes, the desktop entry. The programs
// menu folder is created when missing; the desktop folder is not. Returns false when the
// question's text could not be fetched ("Unable to Parse Text" was shown): the run ends.
bool CreateProductShortcuts(MessageBinding& binding, const std::string& installFolder);

} // namespace orvane::setup
