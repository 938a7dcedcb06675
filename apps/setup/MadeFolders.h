#pragma once

#include <string>
#include <vector>

// The folders setup makes. A root installation is for every user of the machine, so each
// folder setup makes gets mode 0755 whatever the umask setup runs under (the self-extracting
// installer runs it under 077); a folder that was there before is left exactly as it is, mode
// included. Every folder made is remembered, and when the installation has written its
// record, the list goes to the store, so the uninstaller can take away (when empty) the
// folders setup made and never one that was there before.
namespace orvane::setup {

// The store key of the list: values "1", "2", ... each naming one folder setup made. A key of
// its own beside the install record, which a run that ends early puts back as it found it.
inline constexpr const char* kMadeFoldersKey = "OrvaneRWD5 Folders";

// Makes folder itself, mode 0755; its parent must exist. Empty on success, else the system's
// reason ("File exists" when anything is at the name already, a folder included).
std::string MakeFolder(const std::string& folder);

// Makes folder and every missing folder above it, each mode 0755. Empty on success (also when
// the folder existed), else the system's reason.
std::string MakeFolders(const std::string& folder);

// The folders this process made, outermost first, not yet written to the store.
std::vector<std::string> FoldersMadeSoFar();

// Adds the folders made so far (those still there) to the store's list and forgets them.
// A store that takes no write loses the list: the folders then stay after an uninstallation.
void RecordMadeFolders();

// The list in the store of the user running this (for root, the machine's store).
std::vector<std::string> RecordedMadeFolders();

} // namespace orvane::setup
