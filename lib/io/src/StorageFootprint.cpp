#include "orvane/io/StorageFootprint.h"

#include "orvane/posix/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/btrfs.h>
#include <linux/loop.h>
#include <linux/magic.h>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <tuple>
#include <unistd.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr std::uint64_t kToTheEnd = StorageUnit::kToTheEnd;
// Layers followed before giving up. Real stacks are a handful deep; the kernel itself refuses
// loop cycles, so this only ends what cannot be real.
constexpr int kDeepest = 64;

// A sysfs or proc file's whole text, less one final newline (a backing file's name may hold
// newlines of its own).
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The names in a folder; none when it cannot be read. (Never throws: a folder of sysfs may
// change while it is read.)
std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

std::optional<std::uint64_t> ReadNumber(const fs::path& path) {
    const std::string text = ReadText(path);
    if (text.empty() || text.size() > 19 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

// "8:16" -> the device number.
std::optional<dev_t> ParseDevice(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    unsigned major = 0, minor = 0;
    char tail = 0;
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%u:%u%c", &major, &minor, &tail) != 2)
        return std::nullopt;
    return makedev(major, minor);
}

std::string DeviceNumberText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

fs::path SysfsDir(dev_t device) {
    std::error_code error;
    fs::path dir = fs::canonical("/sys/dev/block/" + DeviceNumberText(device), error);
    return error ? fs::path() : dir;
}

// The loop status reports devices in the kernel's portable encoding.
dev_t DecodeKernelDevice(std::uint64_t encoded) {
    const unsigned major = static_cast<unsigned>((encoded >> 8) & 0xfff);
    const unsigned minor = static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00));
    return makedev(major, minor);
}

std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
    return a > kToTheEnd - b ? kToTheEnd : a + b;
}

// One line of /proc/self/mountinfo: the file system's device, type, source and options.
struct Mount {
    dev_t device = 0;
    std::string type;
    std::string source;
    std::string options;
};

// mountinfo writes space, tab, newline and backslash in names as \ooo.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<Mount> ReadMounts() {
    std::vector<Mount> mounts;
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root mount-point options [optional fields...] - type source
        // super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        Mount mount;
        std::string source, superOptions;
        fields >> mount.type >> source >> superOptions;
        const std::optional<dev_t> number = ParseDevice(device);
        if (!number)
            continue;
        mount.device = *number;
        mount.source = Unescape(source);
        mount.options = Unescape(superOptions);
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// File systems that keep their files in memory or make them up: nothing under them.
bool HoldsNoStorage(const std::string& type) {
    static const std::set<std::string> kTypes = {
        "tmpfs",   "ramfs",  "devtmpfs",    "proc",       "sysfs",      "cgroup",
        "cgroup2", "devpts", "mqueue",      "hugetlbfs",  "securityfs", "debugfs",
        "tracefs", "pstore", "bpf",         "configfs",   "fusectl",    "efivarfs",
        "nsfs",    "autofs", "binfmt_misc", "rpc_pipefs", "selinuxfs",  "sockfs"};
    return kTypes.count(type) != 0;
}

std::string OptionValue(const std::string& options, const std::string& name) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');) {
        if (option.starts_with(name + "="))
            return option.substr(name.size() + 1);
    }
    return {};
}

// The block devices of the Btrfs file system whose sysfs folder is /sys/fs/btrfs/<fsid>.
std::vector<dev_t> BtrfsDevicesIn(const fs::path& fsidDir) {
    std::vector<dev_t> devices;
    for (const fs::path& entry : Entries(fsidDir / "devices")) {
        if (const auto device = ParseDevice(ReadText(entry / "dev")))
            devices.push_back(*device);
    }
    return devices;
}

// The devices of the Btrfs file system that a descriptor lies on (the file system's own
// answer), or of the one holding block device `member` (by looking through sysfs).
std::vector<dev_t> BtrfsDevices(int fd, std::optional<dev_t> member) {
    if (fd >= 0) {
        struct statfs about {};
        btrfs_ioctl_fs_info_args info{};
        if (::fstatfs(fd, &about) == 0 && about.f_type == BTRFS_SUPER_MAGIC &&
            ::ioctl(fd, BTRFS_IOC_FS_INFO, &info) == 0) {
            char uuid[40];
            const unsigned char* b = info.fsid;
            std::snprintf(uuid, sizeof uuid,
                          "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                          b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                          b[12], b[13], b[14], b[15]);
            std::vector<dev_t> devices = BtrfsDevicesIn(fs::path("/sys/fs/btrfs") / uuid);
            if (!devices.empty())
                return devices;
        }
    }
    if (member) {
        for (const fs::path& entry : Entries("/sys/fs/btrfs")) {
            std::vector<dev_t> devices = BtrfsDevicesIn(entry);
            if (std::find(devices.begin(), devices.end(), *member) != devices.end())
                return devices;
        }
    }
    return {};
}

// Works out one footprint, following every layer once.
class Mapper {
public:
    StorageFootprint footprint;

    void Map(int fd, const struct stat& info, const std::string& name) {
        if (S_ISDIR(info.st_mode)) {
            FileSystem(fd, info.st_dev, "the file system of " + name, footprint.under, 0);
        } else if (S_ISBLK(info.st_mode)) {
            Block(info.st_rdev, 0, kToTheEnd, name, footprint.is, 0);
        } else if (S_ISREG(info.st_mode)) {
            footprint.is.push_back(
                {StorageUnit::Kind::File, info.st_dev, info.st_ino, 0, kToTheEnd, name});
            FileSystem(fd, info.st_dev, name + ", whose file system is", footprint.under, 0);
        }
        // Character devices, FIFOs and sockets hold no storage.
    }

private:
    bool TooDeep(int depth, const std::string& how) {
        if (depth <= kDeepest)
            return false;
        footprint.unknown = how + ": more than " + std::to_string(kDeepest) +
                            " layers of devices, which cannot be followed to the end";
        return true;
    }

    // A block device, or sectors [first, end) of it, and what it is built on.
    void Block(dev_t device, std::uint64_t first, std::uint64_t end, std::string how,
               std::vector<StorageUnit>& into, int depth) {
        if (TooDeep(depth, how) || !visited_.insert({device, first, end}).second)
            return;
        const fs::path sys = SysfsDir(device);
        if (sys.empty()) {
            into.push_back({StorageUnit::Kind::Block, device, 0, first, end, how});
            return;
        }
        fs::path diskDir = sys;
        dev_t disk = device;
        if (const auto partition = ReadNumber(sys / "partition")) {
            diskDir = sys.parent_path();
            disk = ParseDevice(ReadText(diskDir / "dev")).value_or(device);
            const std::uint64_t start = ReadNumber(sys / "start").value_or(0);
            const std::uint64_t size = ReadNumber(sys / "size").value_or(kToTheEnd);
            const std::uint64_t partitionEnd = Add(start, size);
            first = std::min(Add(start, first), partitionEnd);
            end = std::min(Add(start, end), partitionEnd);
            how += " (partition " + std::to_string(*partition) + " of /dev/" +
                   diskDir.filename().string() + ")";
        }
        into.push_back({StorageUnit::Kind::Block, disk, 0, first, end, how});
        std::error_code error;
        if (fs::exists(diskDir / "loop", error))
            Loop(disk, diskDir, first, end, how, into, depth + 1);
        for (const fs::path& slave : Entries(diskDir / "slaves")) {
            if (const auto lower = ParseDevice(ReadText(slave / "dev"))) {
                // What part of a lower device a mapped device uses is not followed: all of it
                // counts, a conservative answer.
                Block(*lower, 0, kToTheEnd,
                      how + ", which is built on /dev/" + slave.filename().string(), into,
                      depth + 1);
            }
        }
    }

    // A loop device's backing file or device, identified by the loop's own status (device
    // and inode) where the loop device can be opened, else by the name sysfs gives.
    void Loop(dev_t loop, const fs::path& sys, std::uint64_t first, std::uint64_t end,
              const std::string& how, std::vector<StorageUnit>& into, int depth) {
        const std::string node = "/dev/" + sys.filename().string();
        std::string backingName = ReadText(sys / "loop" / "backing_file");
        const std::string backedBy = how + ", a loop device backed by ";

        UniqueFd fd(::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        struct stat nodeInfo {};
        loop_info64 status{};
        if (fd.IsOpen() && ::fstat(fd.Get(), &nodeInfo) == 0 && S_ISBLK(nodeInfo.st_mode) &&
            nodeInfo.st_rdev == loop) {
            if (::ioctl(fd.Get(), LOOP_GET_STATUS64, &status) == 0) {
                if (backingName.empty())
                    backingName = reinterpret_cast<const char*>(status.lo_file_name);
                const std::uint64_t offset = status.lo_offset / 512;
                const std::uint64_t limit = status.lo_sizelimit == 0
                                                ? kToTheEnd
                                                : Add(offset, (status.lo_sizelimit + 511) / 512);
                first = std::min(Add(offset, first), limit);
                end = std::min(Add(offset, end), limit);
                if (status.lo_rdevice != 0) {
                    Block(DecodeKernelDevice(status.lo_rdevice), first, end, backedBy + backingName,
                          into, depth);
                } else {
                    const dev_t device = DecodeKernelDevice(status.lo_device);
                    into.push_back({StorageUnit::Kind::File, device,
                                    static_cast<ino_t>(status.lo_inode), first, end,
                                    backedBy + backingName});
                    FileSystem(-1, device, backedBy + backingName + ", whose file system is",
                               footprint.under, depth);
                }
                return;
            }
            if (errno == ENXIO)
                return; // no backing file: the loop device holds nothing
        }
        if (backingName.empty())
            return; // not bound
        // Only the name is left. A name that no longer leads to the file (deleted, renamed,
        // cut off) must not be taken for whatever now has it.
        struct stat backing {};
        if (backingName.ends_with(" (deleted)") || ::stat(backingName.c_str(), &backing) != 0 ||
            !(S_ISREG(backing.st_mode) || S_ISBLK(backing.st_mode))) {
            footprint.unknown = "cannot tell which file backs the loop device " + node +
                                " (its name \"" + backingName +
                                "\" does not lead to it, and the device cannot be asked)";
            return;
        }
        const std::uint64_t offset = ReadNumber(sys / "loop" / "offset").value_or(0) / 512;
        const std::uint64_t sizeLimit = ReadNumber(sys / "loop" / "sizelimit").value_or(0);
        const std::uint64_t limit =
            sizeLimit == 0 ? kToTheEnd : Add(offset, (sizeLimit + 511) / 512);
        first = std::min(Add(offset, first), limit);
        end = std::min(Add(offset, end), limit);
        if (S_ISBLK(backing.st_mode)) {
            Block(backing.st_rdev, first, end, backedBy + backingName, into, depth);
        } else {
            into.push_back({StorageUnit::Kind::File, backing.st_dev, backing.st_ino, first, end,
                            backedBy + backingName});
            FileSystem(-1, backing.st_dev, backedBy + backingName + ", whose file system is",
                       footprint.under, depth);
        }
    }

    // The storage under the file system on `device`: its block devices where it has them,
    // else what the mount table names as its source.
    void FileSystem(int fd, dev_t device, const std::string& how, std::vector<StorageUnit>& into,
                    int depth) {
        if (TooDeep(depth, how))
            return;
        if (!SysfsDir(device).empty()) {
            Block(device, 0, kToTheEnd, how + " on " + BlockName(device), into, depth + 1);
            return;
        }
        const Mount* mount = MountOf(device);
        const std::vector<dev_t> btrfs = mount == nullptr || mount->type == "btrfs"
                                             ? BtrfsDevices(fd, SourceDevice(mount))
                                             : std::vector<dev_t>();
        if (!btrfs.empty()) {
            for (dev_t member : btrfs)
                Block(member, 0, kToTheEnd, how + " Btrfs on " + BlockName(member), into,
                      depth + 1);
            return;
        }
        if (mount == nullptr) {
            footprint.unmapped.push_back("the file system on device " + DeviceNumberText(device) +
                                         " (not in this program's mount table)");
            return;
        }
        if (HoldsNoStorage(mount->type))
            return;
        if (mount->type == "overlay") {
            // Writes land in the upper folder; without one the overlay cannot be written.
            const std::string upper = OptionValue(mount->options, "upperdir");
            struct stat upperInfo {};
            if (!upper.empty() && ::stat(upper.c_str(), &upperInfo) == 0)
                FileSystem(-1, upperInfo.st_dev,
                           how + " an overlay whose upper folder " + upper + " is", into,
                           depth + 1);
            else if (!upper.empty())
                footprint.unmapped.push_back("the overlay file system with upper folder " + upper);
            return;
        }
        // A FUSE file system names its source as its program was given it. An absolute name
        // is taken; a relative one is relative to a folder that is not known here, so what it
        // names from this program's folder is taken as well, and the file system still counts
        // as not checked.
        const bool absolute = mount->source.starts_with("/");
        struct stat source {};
        if (::stat(mount->source.c_str(), &source) == 0 &&
            (S_ISBLK(source.st_mode) || S_ISREG(source.st_mode))) {
            const std::string on = how + " " + mount->type + " over " + mount->source;
            if (S_ISBLK(source.st_mode)) {
                Block(source.st_rdev, 0, kToTheEnd, on, into, depth + 1);
            } else {
                into.push_back(
                    {StorageUnit::Kind::File, source.st_dev, source.st_ino, 0, kToTheEnd, on});
                FileSystem(-1, source.st_dev, on + ", whose file system is", into, depth + 1);
            }
            if (absolute)
                return;
        }
        footprint.unmapped.push_back("the " + mount->type + " file system " + mount->source);
    }

    static std::string BlockName(dev_t device) {
        const fs::path sys = SysfsDir(device);
        return sys.empty() ? "device " + DeviceNumberText(device)
                           : "/dev/" + sys.filename().string();
    }

    static std::optional<dev_t> SourceDevice(const Mount* mount) {
        struct stat info {};
        if (mount != nullptr && ::stat(mount->source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
            return info.st_rdev;
        return std::nullopt;
    }

    const Mount* MountOf(dev_t device) {
        if (!mounts_)
            mounts_ = ReadMounts();
        for (const Mount& mount : *mounts_) {
            if (mount.device == device)
                return &mount;
        }
        return nullptr;
    }

    std::set<std::tuple<dev_t, std::uint64_t, std::uint64_t>> visited_;
    std::optional<std::vector<Mount>> mounts_;
};

} // namespace

bool StorageUnit::Overlaps(const StorageUnit& other) const {
    if (kind != other.kind || device != other.device)
        return false;
    if (kind == Kind::File && inode != other.inode)
        return false;
    return first < other.end && other.first < end;
}

StorageFootprint FootprintOf(int fd, const struct stat& info, const std::string& name) {
    Mapper mapper;
    mapper.Map(fd, info, name);
    return std::move(mapper.footprint);
}

StorageFootprint FootprintOfPath(const std::string& path) {
    if (path.empty())
        return {};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    // Files and folders are opened so that their file system can be asked; devices are not
    // opened (opening some of them has effects).
    UniqueFd fd;
    if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
        fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat opened {};
        if (fd.IsOpen() && (::fstat(fd.Get(), &opened) != 0 || opened.st_dev != info.st_dev ||
                            opened.st_ino != info.st_ino))
            fd.Reset();
    }
    return FootprintOf(fd.Get(), info, path);
}

} // namespace orvane
