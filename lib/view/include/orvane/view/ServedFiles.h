#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::view {

class VolumeSource;

// One file of the view: a window on the volume.
struct ServedFile {
    std::string name;         // "volume.img", "part1.img", ...
    std::uint64_t offset = 0; // bytes from the start of the volume
    std::uint64_t size = 0;   // bytes
    int partition = 0;        // its number as Linux numbers it; 0 for volume.img
};

// volume.img, then partN.img for every partition of an MBR or GPT table on the volume,
// numbered as Linux numbers them. A table that cannot be read (lost sectors) gives none.
std::vector<ServedFile> ServedFiles(VolumeSource& volume);

} // namespace orvane::view
