#pragma once

#include <array>
#include <string>

// The disk inventory's place in the store (classes root), shared by raid and the disk probe.
// Every per-disk value is named "Disk" and the disk number in decimal: Disk0 ... Disk31.
//
//   "OV Windows"                   presence of DiskN marks disk N as attached
//   "OV Windows\Model"             model text, the label offered in the disk chooser
//   "OV Windows\Size"              capacity in bytes, decimal digits
//   "OV Windows\Device"            the device path: a block device or an image file
//   "OV Windows\Identity"          what that path named when the probe ran (DeviceIdentity)
//   Cylinder, Head, MediaType,
//   SectorsPerTrack                the probe's own figures; raid only creates these keys
namespace orvane {

inline constexpr const char* kInventoryKey = "OV Windows";
inline constexpr const char* kModelKey = "OV Windows\\Model";
inline constexpr const char* kSizeKey = "OV Windows\\Size";
inline constexpr const char* kDeviceKey = "OV Windows\\Device";
inline constexpr const char* kIdentityKey = "OV Windows\\Identity";
inline constexpr const char* kCylinderKey = "OV Windows\\Cylinder";
inline constexpr const char* kHeadKey = "OV Windows\\Head";
inline constexpr const char* kMediaTypeKey = "OV Windows\\MediaType";
inline constexpr const char* kSectorsPerTrackKey = "OV Windows\\SectorsPerTrack";

// The subkeys raid creates before it runs the probe, in the order it creates them.
inline constexpr std::array<const char*, 6> kProbeSubkeys = {
    kCylinderKey, kHeadKey, kMediaTypeKey, kModelKey, kSectorsPerTrackKey, kSizeKey};

// Disk numbers 0..31 are looked at; a disk numbered 32 or higher is never offered.
inline constexpr int kDiskNumberCount = 32;

// "Disk" followed by the number, no leading zeros: "Disk0", "Disk31".
inline std::string DiskValueName(int diskNumber) {
    return "Disk" + std::to_string(diskNumber);
}

} // namespace orvane
