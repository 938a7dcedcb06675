#pragma once

#include "orvane/platform/DeviceIdentity.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The number N of a physical disk, 0..31: the disk the probe recorded as "DiskN".
using DiskNumber = std::uint16_t;

// One attached disk as the inventory offers it.
struct DiskEntry {
    DiskNumber diskNumber = 0;
    std::string model; // the "Model" value as stored, untrimmed, at most 254 characters
    // model, "   Disk " (three blanks before "Disk", one after) and the number:
    // "ST3500418AS   Disk 2". What the disk chooser and the member slots show.
    std::string label;
    std::string devicePath;                 // empty when the probe recorded none
    std::int64_t sectors = 0;               // the "Size" value in 512-byte sectors (0: unknown)
    std::optional<DeviceIdentity> identity; // what devicePath named when the probe ran
};

inline std::string DiskLabel(const std::string& model, DiskNumber diskNumber) {
    return model + "   Disk " + std::to_string(diskNumber);
}

} // namespace orvane
