#pragma once

// Running raid-linearize as a child process, and looking at what it left.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "ChildProcess.h"
#include "TempFolder.h"

#include <algorithm>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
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

// What a stale member holds: bytes the array no longer has (a pattern of its own), over
// `sectors` of the member from `fromSector` on.
inline void MakeStale(const std::string& path, std::uint64_t fromSector, std::uint64_t sectors) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::vector<std::byte> old = PatternBytes(sectors * kSectorBytes, 99);
    ASSERT_EQ(::pwrite(fd, old.data(), old.size(), static_cast<off_t>(fromSector * kSectorBytes)),
              static_cast<ssize_t>(old.size()));
    ::close(fd);
}

} // namespace orvane::test
