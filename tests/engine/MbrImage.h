#pragma once

// A DOS partition table written into a disk image, for partitions the kernel finds on a loop
// device over it (losetup -P).

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// Writes a partition table with the given (first sector, sector count) entries, type Linux,
// into the first sector of the existing file at path.
inline void WriteMbr(const std::string& path,
                     const std::vector<std::pair<std::uint32_t, std::uint32_t>>& parts) {
    std::fstream disk(path, std::ios::binary | std::ios::in | std::ios::out);
    char sector[512] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* entry = sector + 0x1BE + 16 * i;
        entry[4] = char(0x83);
        for (int b = 0; b < 4; ++b) {
            entry[8 + b] = char((parts[i].first >> (8 * b)) & 0xFF);
            entry[12 + b] = char((parts[i].second >> (8 * b)) & 0xFF);
        }
    }
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    disk.write(sector, sizeof sector);
}

} // namespace orvane::test
