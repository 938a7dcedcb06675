#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace orvane::posix {

// What a file is, whatever its name: a device node by the device it stands for (two nodes of
// one disk are the same), anything else by file system and inode (hard links are the same).
struct FileIdentity {
    bool isDevice = false;
    dev_t device = 0; // the device node's device number, or the file system's
    ino_t inode = 0;  // 0 for device nodes
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity IdentityOf(const struct stat& info);

} // namespace orvane::posix
