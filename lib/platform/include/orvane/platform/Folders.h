#pragma once

#include <string>

// Where the product keeps its files on Linux. Every folder lives under $ORVANE_ROOT when that
// variable is set (tests and CI point it at a temporary folder, so nothing touches the real
// machine). Folders are returned without a trailing separator.
//
// Root works for the whole machine: its folders are the system-wide places and its own home
// from the password database, never HOME or the XDG_* variables of the environment, which
// `sudo` may carry over from the user who called it. Other users get folders in their own
// home, as HOME and the XDG base folder variables say.
namespace orvane::folders {

// $ORVANE_ROOT as an absolute path without a trailing separator; empty when unset or "/".
std::string Prefix();

// True when the process runs as root (effective user id 0).
bool IsRootUser();

// The machine's store: /var/lib/orvane. Writable by root only.
std::string MachineStoreFolder();
// The user's store: the machine's store for root, else $XDG_STATE_HOME/orvane.
std::string UserStoreFolder();

// "ProgramFilesDir": /opt for root, else ~/.local/opt.
std::string ProgramFilesFolder();
// The Windows folder: /usr/local/share/orvane for root, else $XDG_DATA_HOME/orvane.
std::string WindowsFolder();
// The system folder: /usr/local/lib/orvane for root, else $XDG_DATA_HOME/orvane/system.
std::string SystemFolder();
// "Desktop": the XDG desktop folder (xdg-user-dir DESKTOP: user-dirs.dirs, else ~/Desktop).
std::string DesktopFolder();
// "Programs" and "Start Menu": the menu entries' folder, /usr/local/share/applications for
// root (every user's menu), else $XDG_DATA_HOME/applications.
std::string ProgramsFolder();
std::string StartMenuFolder();

} // namespace orvane::folders
