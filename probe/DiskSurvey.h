#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the disk probe finds: whole disks of the machine and image files standing in for disks.
namespace orvane::probe {

struct SurveyedDisk {
    std::string devicePath; // /dev/sdb, /dev/loop3, or an image file's absolute path
    std::string model;      // what the disk chooser shows
    std::uint64_t sizeBytes = 0;
    std::string mediaType; // "Fixed", "Removable" or "Image"
};

// Whole-disk block devices listed in sysBlockFolder (normally /sys/block), in natural order
// of their names (sda, sdb, ..., loop2 before loop10), with device paths in devFolder.
// Left out: ram and zram disks, hidden devices, devices of size 0, and loop devices without
// a backing file. The model is the device's model file, trimmed, or the device name; a loop
// device's model is its backing file's name. Only sysfs is read: a device the user may not
// open is listed all the same.
std::vector<SurveyedDisk> SurveyBlockDevices(const std::string& sysBlockFolder,
                                             const std::string& devFolder);

// The image files of folder (*.img, *.dd, *.raw, *.bin, in any case), in natural order of
// their names, with the file name as model. Hidden files, files of size 0 and anything
// that is not a regular file are left out. An empty or unreadable folder gives none.
std::vector<SurveyedDisk> SurveyImageFolder(const std::string& folder);

// Orders names as people count: equal text compared as text, runs of digits as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace orvane::probe
