#pragma once

#include <string>

namespace orvane::posix {

// The folder part of a path: everything before its last "/", with no "/" at its end except
// for the root itself ("/out/ARRAY.IMG" -> "/out", "/ARRAY.IMG" -> "/", "a/b" -> "a");
// "." for a name without a "/".
std::string FolderOf(const std::string& path);

// The file-name part of a path: everything after its last "/" (the whole text when there is
// none; empty when the path ends in "/").
std::string FileNameOf(const std::string& path);

// folder + "/" + name, without a second "/" when the folder already ends in one ("/" +
// "ARRAY.IMG" -> "/ARRAY.IMG"). An empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace orvane::posix
