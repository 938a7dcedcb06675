#pragma once

#include "orvane/prompts/UserPrompts.h"

#include <string>

namespace orvane {

// Answers of CheckFolderPath and ValidateFolder.
inline constexpr int kFolderGood = 0;
inline constexpr int kFolderInvalid = 1;
inline constexpr int kFolderNotCreatable = 2;
inline constexpr int kFolderDeclined = -1; // ValidateFolder only: the user said No to creating

// The rule for one folder name: not empty, no tab, space or "." at its start or end, and none
// of the nine characters " * / : < > ? \ | anywhere. So "." and ".." never pass.
bool IsValidFolderName(const std::string& name);

// Checks an absolute folder path component by component and, unless checkOnly, creates every
// missing folder along it in turn.
//   kFolderInvalid       empty, not absolute, a component that fails IsValidFolderName
//                        (an empty one from "//" included), or a "/" after the last component
//   kFolderNotCreatable  not checkOnly, and a folder along the path is not a folder after the
//                        attempt to create it ("/" itself must exist)
//   kFolderGood          otherwise
// The root "/" alone is good when checking, and good when creating if it exists.
int CheckFolderPath(const std::string& path, bool checkOnly);

// The folder picker's check of a confirmed folder:
//   1. CheckFolderPath(path, true); a non-zero answer is reported and returned;
//   2. an existing folder: kFolderGood;
//   3. otherwise the question "The folder:\n\n<path>\n\ndoes not exist. Do you want the
//      folder to be created?" (Yes/No); anything but Yes: kFolderDeclined;
//   4. CheckFolderPath(path, false) creates it; a non-zero answer is reported and returned.
// Reports are "The folder:\n\n<path>\n\nis invalid. Please reenter." (kFolderInvalid) and
// "...can not be created. Please double check." (otherwise), with the warning icon. Every box
// is an application message box (prompts.ShowApplicationMessage).
int ValidateFolder(const std::string& path, UserPrompts& prompts);

} // namespace orvane
