#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orvane {

// Which file or device a path named when the disk probe looked at it: an image file by its
// filesystem's device number and inode, a block device by its device number. Start compares
// the member it opens with this, so a path swapped after the probe (another file, a link to
// a disk, a FIFO) is refused.
struct DeviceIdentity {
    enum class Kind { File, Block };
    Kind kind = Kind::File;
    unsigned long major = 0; // File: of the filesystem; Block: of the device itself
    unsigned long minor = 0;
    unsigned long long inode = 0; // File only

    // A regular file or a block device; nothing for anything else.
    static std::optional<DeviceIdentity> Of(const struct stat& info) {
        DeviceIdentity identity;
        if (S_ISREG(info.st_mode)) {
            identity.major = ::major(info.st_dev);
            identity.minor = ::minor(info.st_dev);
            identity.inode = static_cast<unsigned long long>(info.st_ino);
        } else if (S_ISBLK(info.st_mode)) {
            identity.kind = Kind::Block;
            identity.major = ::major(info.st_rdev);
            identity.minor = ::minor(info.st_rdev);
        } else {
            return std::nullopt;
        }
        return identity;
    }

    // "file MAJOR:MINOR INODE" or "block MAJOR:MINOR", as the store keeps it.
    std::string ToText() const {
        char text[80];
        if (kind == Kind::File)
            std::snprintf(text, sizeof text, "file %lu:%lu %llu", major, minor, inode);
        else
            std::snprintf(text, sizeof text, "block %lu:%lu", major, minor);
        return text;
    }

    static std::optional<DeviceIdentity> FromText(const std::string& text) {
        DeviceIdentity identity;
        char end = 0;
        if (std::sscanf(text.c_str(), "file %lu:%lu %llu%c", &identity.major, &identity.minor,
                        &identity.inode, &end) == 3)
            return identity;
        identity.kind = Kind::Block;
        if (std::sscanf(text.c_str(), "block %lu:%lu%c", &identity.major, &identity.minor, &end) ==
            2)
            return identity;
        return std::nullopt;
    }

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

} // namespace orvane
