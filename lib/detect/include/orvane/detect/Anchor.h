#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::detect {

// A structure found on a member that says where in the volume it belongs: a superblock copy
// naming its group, an MFT record naming its number, a directory cluster naming itself.
// Some structures exist twice in the volume with the same contents (both FATs, the boot
// sector and its backup, DUP metadata): they name up to two places.
struct Anchor {
    enum class Kind : std::uint8_t {
        ExtSuperblock,
        ExtInode,
        ExtDirectory,
        NtfsBoot,
        NtfsRecord,
        FatBoot,
        FatTable,
        FatDirectory,
        ExfatBoot,
        ExfatTable,
        XfsSuperblock,
        XfsHeader,
        XfsBlock,
        XfsInode,
        BtrfsSuperblock,
        BtrfsNode,
    };
    int member = 0;
    std::uint64_t memberSector = 0;
    std::uint64_t volumeSector[2] = {0, 0};
    int places = 1;
    Kind kind = Kind::ExtSuperblock;
};

// Plain words for a kind, as evidence sentences use them ("ext4 superblock copies").
const char* AnchorKindName(Anchor::Kind kind);

// The filesystem the anchors belong to, as found in a superblock or boot sector, for the
// evidence ("an ext4 filesystem of 4096-byte blocks").
struct FoundFilesystem {
    std::string name; // "ext4", "NTFS", "FAT32", "exFAT", "XFS", "Btrfs"
    std::uint64_t volumeSectors = 0;
};

} // namespace orvane::detect
