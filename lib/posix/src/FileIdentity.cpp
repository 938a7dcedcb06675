/*
 * Identifies a device by its device number alone and any other file by its file system's device
 * and inode.
 */
#include "orvane/posix/FileIdentity.h"

namespace orvane::posix {

FileIdentity IdentityOf(const struct stat& info) {
    if (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode))
        return {true, info.st_rdev, 0};
    return {false, info.st_dev, info.st_ino};
}

} // namespace orvane::posix
