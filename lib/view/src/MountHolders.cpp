/*
 * Lists, as lines to show a user, what keeps a mount point busy: loop devices whose backing file
 * lies under it, with the mounts and holders of those devices and their partitions, other mounts
 * below it, and processes that work inside it or hold its files or those devices open. It reads
 * sysfs, /proc/self/mountinfo and each process's /proc entries on every call, so the answer is
 * that of the moment it was asked. UnescapeMountInfoField is also used by MountPoint's reading of
 * mountinfo.
 */
#include "orvane/view/MountHolders.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <limits.h>
#include <sstream>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvane::view {

namespace {

// Yields an empty string when the file cannot be read.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Returns nothing for a folder that cannot be opened, and never the . and .. entries.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

// readlink does not terminate its result, so the returned length bounds the string; empty on
// failure.
std::string LinkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Matches on a whole path component: /mnt/view contains /mnt/view/a but not /mnt/viewer.
bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

struct Mount {
    std::string device; // "7:3"
    std::string point;
};

std::vector<Mount> Mounts() {
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        // The first five fields of mountinfo are mount id, parent id, major:minor, root and mount
        // point; only the point needs unescaping.
        fields >> id >> parent >> device >> root >> point;
        mounts.push_back({device, UnescapeMountInfoField(point)});
    }
    return mounts;
}

// A loop device and its partitions: ("/dev/loop3", "7:3"), ("/dev/loop3p1", "259:0") ...
std::vector<std::pair<std::string, std::string>> LoopParts(const std::string& name) {
    std::vector<std::pair<std::string, std::string>> parts{
        {"/dev/" + name, ReadLine("/sys/block/" + name + "/dev")}};
    // The kernel names the partitions of loop3 as loop3p1, loop3p2 and so on, each with its own
    // dev file.
    for (const std::string& entry : Entries("/sys/block/" + name)) {
        if (entry.starts_with(name + "p"))
            parts.emplace_back("/dev/" + entry,
                               ReadLine("/sys/block/" + name + "/" + entry + "/dev"));
    }
    return parts;
}

} // namespace

// mountinfo writes some characters as a backslash and three octal digits; a backslash not followed
// by three such digits is kept as it is.
std::string UnescapeMountInfoField(const std::string& field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            // For \040: 0*64 + 4*8 + 0 = 32, a space.
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The mount point is resolved with realpath so it compares with the absolute paths the kernel
// reports, falling back to the text given. loopDevice, the caller's own device, is not reported as
// attached, but the mounts, holders and openers of it and its partitions are.
std::vector<std::string> MountHolders(const std::string& mountPoint,
                                      const std::string& loopDevice) {
    std::vector<std::string> lines;
    char resolved[PATH_MAX];
    const std::string point =
        ::realpath(mountPoint.c_str(), resolved) != nullptr ? resolved : mountPoint;

    // Loop devices over files of the view, and what uses them.
    std::vector<std::string> devices; // paths whose openers hold the view
    const std::vector<Mount> mounts = Mounts();
    for (const std::string& name : Entries("/sys/block")) {
        if (!name.starts_with("loop"))
            continue;
        const std::string backing = ReadLine("/sys/block/" + name + "/loop/backing_file");
        if (!Inside(backing, point))
            continue;
        const std::string device = "/dev/" + name;
        if (device != loopDevice)
            lines.push_back(device + " is attached to " + backing + " (losetup -d " + device + ")");
        for (const auto& [part, number] : LoopParts(name)) {
            devices.push_back(part);
            for (const Mount& mount : mounts) {
                // Mounts are matched to a device by its major:minor number, not by name.
                if (mount.device == number)
                    lines.push_back(part + " is mounted on " + mount.point + " (umount " +
                                    mount.point + ")");
            }
            const std::string partName = part.substr(5);
            // Each entry of holders is a block device built on top of this one.
            for (const std::string& holder : Entries("/sys/class/block/" + partName + "/holders"))
                lines.push_back(part + " is used by /dev/" + holder);
        }
    }
    for (const Mount& mount : mounts) {
        // The mount on the point itself is skipped; only mounts below it are reported.
        if (mount.point != point && Inside(mount.point, point))
            lines.push_back("a file system is mounted on " + mount.point + " (umount " +
                            mount.point + ")");
    }

    // Processes with a file of the view or one of those devices open, or working inside it.
    const std::string self = std::to_string(::getpid());
    for (const std::string& pid : Entries("/proc")) {
        // Only all-digit names in /proc are processes; this process is left out.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        const std::string process =
            "process " + pid + " (" + ReadLine("/proc/" + pid + "/comm") + ")";
        std::vector<std::string> held;
        if (Inside(LinkTarget("/proc/" + pid + "/cwd"), point))
            lines.push_back(process + " works in " + LinkTarget("/proc/" + pid + "/cwd"));
        for (const std::string& fd : Entries("/proc/" + pid + "/fd")) {
            const std::string target = LinkTarget("/proc/" + pid + "/fd/" + fd);
            // A descriptor on the mount point folder itself does not count, only paths below it
            // and the devices collected above.
            bool holds = Inside(target, point) && target != point;
            for (const std::string& device : devices)
                holds = holds || target == device;
            // held removes duplicates, so a file opened several times is listed once per process.
            if (holds && std::find(held.begin(), held.end(), target) == held.end())
                held.push_back(target);
        }
        for (const std::string& target : held)
            lines.push_back(process + " has " + target + " open");
    }
    return lines;
}

} // namespace orvane::view
