#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The number N of a physical disk, 0..31: the disk the probe recorded as "DiskN".
using DiskNumber = std::uint16_t;

// One attached disk as the inventory offers it.
struct DiskEntry {
    DiskNumber diskNumber = 0;
    std::string model; // the "Model" value as stored, untrimmed, at most 254 characters
    // model, "   Disk " (three blanks before "Disk", one after) and the number:
    // "ST3500418AS   Disk 2". The member list takes the number back from after the last blank,
    // so a model with blanks of its own needs no care.
    std::string label;
};

inline std::string DiskLabel(const std::string& model, DiskNumber diskNumber) {
    return model + "   Disk " + std::to_string(diskNumber);
}

} // namespace orvane
