/*
 * Decides whether an output path reaches the same storage as any member path. Identify turns a
 * path into storage units: a file by device and inode, or a block device by disk and partition.
 * For a block device it then follows sysfs to the loop backing file and the devices it is built
 * on, recursively and to a bounded depth. CheckOutputIsNotMember compares every output unit with
 * every unit of each member and reports the first overlap.
 */
#include "OutputMemberCheck.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvane {

namespace {

namespace fs = std::filesystem;

// A piece of storage that a path ends up on: a file (by device and inode), a whole disk (by
// device number) or one partition of it. `how` says how the path got there, for the message.
struct StorageUnit {
    enum class Kind { File, BlockDevice, CharDevice } kind = Kind::File;
    dev_t device = 0;
    ino_t inode = 0;
    unsigned partition = 0; // 0: the whole disk or file
    std::string how;
};

bool Overlaps(const StorageUnit& a, const StorageUnit& b) {
    // Inode is 0 for devices, so the device number decides. Partition 0 covers the whole disk:
    // disk 8:16 overlaps its partition 1, but partitions 1 and 2 do not overlap.
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode &&
           (a.partition == 0 || b.partition == 0 || a.partition == b.partition);
}

unsigned ParseNumber(std::string_view text) {
    unsigned value = 0;
    // Text not starting with a digit leaves value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string ReadSysfsLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    // A missing sysfs file gives an empty line, read as absent.
    std::getline(in, line);
    return line;
}

void Identify(const std::string& path, int depth, std::vector<StorageUnit>& units);

// A block device: its disk and partition, and what the disk is built on (a loop device's
// backing file, the members of a mapped or software-RAID device).
void IdentifyBlockDevice(const std::string& path, dev_t rdev, int depth,
                         std::vector<StorageUnit>& units) {
    std::error_code error;
    // Resolving the major:minor link gives the device's own directory; a partition's directory
    // lies inside its disk's.
    const fs::path sysDir = fs::canonical(
        "/sys/dev/block/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev)), error);
    if (error) {
        // Without a sysfs entry the device is still compared, as a whole, by its own number.
        units.push_back({StorageUnit::Kind::BlockDevice, rdev, 0, 0, path});
        return;
    }
    unsigned partition = 0;
    fs::path diskDir = sysDir;
    dev_t disk = rdev;
    const std::string partitionText = ReadSysfsLine(sysDir / "partition");
    // Only a partition has this file. Its disk number comes from the parent's dev file, and stays
    // rdev when that cannot be parsed.
    if (!partitionText.empty()) {
        partition = ParseNumber(partitionText);
        diskDir = sysDir.parent_path();
        const std::string devText = ReadSysfsLine(diskDir / "dev"); // "8:16"
        const auto colon = devText.find(':');
        if (colon != std::string::npos) {
            const std::string_view text(devText);
            disk = makedev(ParseNumber(text.substr(0, colon)), ParseNumber(text.substr(colon + 1)));
        }
    }
    const std::string diskName = "/dev/" + diskDir.filename().string();
    const std::string where =
        partition != 0 ? path + " (partition " + std::to_string(partition) + " of " + diskName + ")"
                       : path;
    units.push_back({StorageUnit::Kind::BlockDevice, disk, 0, partition, where});
    if (depth >= 4) {
        return;
    }
    // What the disk is built on. A partition of it covers part of the same storage, so the
    // lower units are taken whole: a conservative answer, never a missed overlap.
    std::string backing = ReadSysfsLine(diskDir / "loop" / "backing_file");
    if (!backing.empty()) {
        constexpr std::string_view kDeleted = " (deleted)";
        // The suffix is stripped to get back the backing file's path.
        if (backing.ends_with(kDeleted)) {
            backing.resize(backing.size() - kDeleted.size());
        }
        std::vector<StorageUnit> lower;
        Identify(backing, depth + 1, lower);
        for (StorageUnit& unit : lower) {
            unit.how = where + ", a loop device backed by " + unit.how;
            units.push_back(std::move(unit));
        }
    }
    // With the error_code form, a missing slaves directory gives an empty loop instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(diskDir / "slaves", error)) {
        std::vector<StorageUnit> lower;
        Identify("/dev/" + entry.path().filename().string(), depth + 1, lower);
        for (StorageUnit& unit : lower) {
            unit.how = where + ", which is built on " + unit.how;
            units.push_back(std::move(unit));
        }
    }
}

void Identify(const std::string& path, int depth, std::vector<StorageUnit>& units) {
    struct stat info {};
    // stat follows symbolic links. A path that does not exist yields no unit, so it overlaps
    // nothing.
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return;
    }
    if (S_ISBLK(info.st_mode)) {
        IdentifyBlockDevice(path, info.st_rdev, depth, units);
    } else if (S_ISCHR(info.st_mode)) {
        units.push_back({StorageUnit::Kind::CharDevice, info.st_rdev, 0, 0, path});
    } else {
        // Matched by device and inode, so two hard links to one file are the same unit.
        units.push_back({StorageUnit::Kind::File, info.st_dev, info.st_ino, 0, path});
    }
}

} // namespace

std::string CheckOutputIsNotMember(const std::string& outputPath,
                                   const std::vector<std::string>& memberPaths) {
    std::vector<StorageUnit> outputUnits;
    Identify(outputPath, 0, outputUnits);
    if (outputUnits.empty()) {
        return {};
    }
    for (std::size_t slot = 0; slot < memberPaths.size(); ++slot) {
        std::vector<StorageUnit> memberUnits;
        Identify(memberPaths[slot], 0, memberUnits);
        for (const StorageUnit& out : outputUnits) {
            for (const StorageUnit& member : memberUnits) {
                if (!Overlaps(out, member)) {
                    continue;
                }
                const std::string name =
                    "member " + std::to_string(slot + 1) + " (" + memberPaths[slot] + ")";
                // The first unit of each list is the path's own identity. When both first units
                // match on the same partition, the output is the member itself.
                if (&out == &outputUnits.front() && &member == &memberUnits.front() &&
                    out.partition == member.partition) {
                    return "The output " + outputPath + " is " + name +
                           " itself; writing it would destroy the member";
                }
                std::string detail;
                // The message adds only the chain descriptions that say more than the bare paths.
                for (const std::string& how : {out.how, member.how}) {
                    if (how != outputPath && how != memberPaths[slot]) {
                        detail += (detail.empty() ? ": " : "; ") + how;
                    }
                }
                return "The output " + outputPath + " shares storage with " + name + detail +
                       "; writing it would destroy the member";
            }
        }
    }
    return {};
}

} // namespace orvane
