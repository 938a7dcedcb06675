#pragma once

#include <string>

// Path rules of setup. Folders come from platform/Folders.h; the rules here only join them.
namespace orvane::setup {

// The product folder that every installation path ends in.
inline constexpr const char* kProductFolder = "Orvane for RAID 5";

// folder + "/" + name, without doubling a separator that folder already ends in:
// JoinPath("/", "a") is "/a", JoinPath("/opt", "a") is "/opt/a".
std::string JoinPath(const std::string& folder, const std::string& name);

// The installation path for a chosen folder: the folder plus the product folder, joined as
// JoinPath does ("/" gives "/Orvane for RAID 5", "/Apps" gives "/Apps/Orvane for RAID 5").
std::string FormInstallPath(const std::string& folder);

// "ProgramFilesDir": the machine store's value under
// "Software\Microsoft\Windows\CurrentVersion" when it is set, else the platform's folder
// (/opt for root, ~/.local/opt otherwise).
std::string ProgramFilesDir();

// The default installation path: FormInstallPath(ProgramFilesDir()).
std::string DefaultInstallPath();

// The path the path screen proposes: the folder of an earlier installation when the record's
// FilePath (recordedFilePath) names an existing folder, else DefaultInstallPath().
std::string ProposedInstallPath(const std::string& recordedFilePath);

// The folder setup runs from: the folder of the running program, where the package put the
// files it installs, the message library and its catalogues. Empty if it cannot be told.
std::string SetupFolder();

// True when path names an existing folder (symbolic links followed).
bool IsFolder(const std::string& path);

// True when path names anything that exists (symbolic links followed).
bool PathExists(const std::string& path);

// The folder part of a path: "/a/b" gives "/a", "/a" gives "/".
std::string ParentFolder(const std::string& path);

} // namespace orvane::setup
