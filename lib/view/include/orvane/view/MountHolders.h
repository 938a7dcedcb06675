#pragma once

#include <string>
#include <vector>

namespace orvane::view {

// What keeps a view from being unmounted, one line each ("/dev/loop3p1 is mounted on /mnt/a
// (umount /mnt/a)", "process 812 (less) has /mnt/v/volume.img open"): loop devices over its
// files, file systems mounted from them or inside the mount point, processes with a file of
// the view (or one of those loop devices) open or a working folder inside it. loopDevice,
// when not empty, is the view's own loop device ("/dev/loop3"): its users are named, the
// device itself is not. Looks at /proc and /sys only; what it cannot see it leaves out.
std::vector<std::string> MountHolders(const std::string& mountPoint, const std::string& loopDevice);

// A path field of /proc/self/mountinfo as the path it stands for: the kernel writes blanks,
// tabs, newlines and backslashes in it as three octal digits ("\040").
std::string UnescapeMountInfoField(const std::string& field);

} // namespace orvane::view
