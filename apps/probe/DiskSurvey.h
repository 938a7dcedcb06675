#pragma once

#include "orvane/platform/DeviceIdentity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the disk probe finds: whole disks of the machine and image files standing in for disks.
namespace orvane::probe {

struct SurveyedDisk {
    std::string devicePath; // /dev/sdb, /dev/loop3, or an image file's absolute path
    std::string model;      // what the disk chooser shows
    std::uint64_t sizeBytes = 0;
    std::string mediaType;                  // "Fixed", "Removable" or "Image"
    std::optional<DeviceIdentity> identity; // what devicePath named when it was surveyed
};

// Whole-disk block devices listed in sysBlockFolder (normally /sys/block), in natural order
// of their names (sda, sdb, ..., loop2 before loop10), with device paths in devFolder.
// Left out: ram and zram disks, hidden devices, devices of size 0, and loop devices without
// a backing file. The model is the device's model file, trimmed, or the device name; a loop
// device's model is its backing file's name. The identity is the device number sysfs gives
// ("dev"). Only sysfs is read: a device the user may not open is listed all the same.
std::vector<SurveyedDisk> SurveyBlockDevices(const std::string& sysBlockFolder,
                                             const std::string& devFolder);

// Whether the user the probe works for may read the file at a path.
using ReadCheck = std::function<bool(const std::string& path)>;

// The image files of folder (*.img, *.dd, *.raw, *.bin, in any case), in natural order of
// their names, with the file name as model and the identity (device and inode) of the file
// the name leads to. Hidden files, files of size 0, anything that is not (a link to) a
// regular file, and files mayRead refuses are left out, so a link or hard link planted in the
// folder never offers a file its user could not read. An empty or unreadable folder gives
// none.
std::vector<SurveyedDisk> SurveyImageFolder(const std::string& folder, const ReadCheck& mayRead);

// The user on whose behalf the probe runs: the one who started the program, also when it
// runs as root through sudo (SUDO_UID) or pkexec (PKEXEC_UID).
uid_t InvokingUser();

// Whether that user may open path for reading, as the kernel decides: tried in a child
// process that runs as the user (when the probe itself runs as that user, by access()).
bool InvokingUserMayRead(const std::string& path);

// Orders names as people count: equal text compared as text, runs of digits as numbers.
bool NaturalLess(const std::string& a, const std::string& b);

} // namespace orvane::probe
