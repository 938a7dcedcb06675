#pragma once

#include <string>

// Whether the folder setup runs from can be trusted. setup is often run by root from a folder
// unpacked by someone else; whatever it loads or installs from there (the message library,
// the programs every user will run) must be what the package held, so no other user may have
// been able to change a file of it, before the check or after.
namespace orvane::setup {

// Empty when the folder is safe to run from, else one line saying what is wrong:
//   - the folder and everything below it belongs to the user running setup or to root, and
//     none of it is writable by group or others;
//   - a symbolic link below it leads to a place inside it;
//   - every folder above it belongs to that user or root and is writable by no one else,
//     unless it has the sticky bit (a shared /tmp), where no one else can move the folder.
std::string SetupFolderProblem(const std::string& folder);

// Checks SetupFolder(); on a problem writes "setup: " and the line to standard error and
// answers false. The programs that run setup call it before anything else.
bool SetupFolderIsSafe();

} // namespace orvane::setup
