#pragma once

#include <string>

namespace orvane {

// The path of the file called name in folder, its name matched without regard to ASCII
// case, as the product's files were found on the file system it was made for:
// FindFileNoCase("/opt/Orvane", "Pane1a.bmp") finds "/opt/Orvane/pane1a.bmp".
//
// A file of exactly that name wins; otherwise the first match in byte order of the names.
// Folders do not count as files. Returns folder + "/" + the name found, or empty when there
// is no such file, folder is empty or cannot be read.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

} // namespace orvane
