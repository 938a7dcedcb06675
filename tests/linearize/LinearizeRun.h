#pragma once

// Running raid-linearize as a child process, and looking at what it left.

#include "ByteCompare.h"
#include "ChildProcess.h"
#include "TempFolder.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

inline ProcessResult RunLinearize(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {RAID_LINEARIZE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv);
}

// The names in a folder, sorted.
inline std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True when the file holds exactly image[offset, offset + file size).
inline bool FileHoldsImageAt(const std::string& path, const std::vector<std::byte>& image,
                             std::size_t offset) {
    const std::vector<std::byte> bytes = ReadWholeFile(path);
    return offset + bytes.size() <= image.size() &&
           SameBytes(bytes.data(), image.data() + offset, bytes.size());
}

} // namespace orvane::test
