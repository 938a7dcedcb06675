#pragma once

#include "TempFolder.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::test {

// Runs a shell command quietly; true when it succeeded.
bool RunQuietly(const std::string& command);

// A 48 MiB volume of `filesystem` ("ext4", "fat32" or "exfat") holding a folder tree of text, zeros
// and random files, made with the filesystem's own tools in `folder`; empty when they are missing.
std::vector<std::byte> MakeVolume(const TempFolder& folder, const std::string& filesystem);

} // namespace orvane::test
