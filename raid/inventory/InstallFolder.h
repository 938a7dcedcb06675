#pragma once

#include "FindFileNoCase.h"

#include <string>

// The product's installation folder as the install record's "FilePath" gives it: empty at
// start, set once while the main dialog initialises, only read afterwards (also by the copy
// worker, which starts later). Files in it are found with FindFileNoCase, since setup and
// raid spell their names in different case ("pane1a.bmp", "Pane1a.bmp").
namespace orvane {

const std::string& InstallFolder();
void SetInstallFolder(std::string folder);

} // namespace orvane
