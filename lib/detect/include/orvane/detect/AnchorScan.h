#pragma once

#include "orvane/detect/Anchor.h"
#include "orvane/detect/SampleSet.h"
#include "orvane/ondisk/BtrfsStructures.h"
#include "orvane/ondisk/ExtSuperblock.h"
#include "orvane/ondisk/FatStructures.h"
#include "orvane/ondisk/NtfsStructures.h"
#include "orvane/ondisk/XfsStructures.h"

#include <vector>

namespace orvane::detect {

// The superblocks and boot sectors found, one of each filesystem.
struct FilesystemHeaders {
    std::vector<ondisk::ExtSuperblock> ext;
    std::vector<ondisk::NtfsBoot> ntfs;
    std::vector<ondisk::FatBoot> fat;
    std::vector<ondisk::ExfatBoot> exfat;
    std::vector<ondisk::XfsSuperblock> xfs;
    std::vector<ondisk::BtrfsSuperblock> btrfs;
};

struct AnchorScan {
    std::vector<Anchor> anchors;
    std::vector<FoundFilesystem> filesystems;
    FilesystemHeaders headers;
};

// Looks through every sampled sector of every member (the XOR member included) for the
// structures that carry their own position. First the superblocks and boot sectors, which
// give each filesystem's layout; then, knowing it, the structures placed by it: MFT records
// through the MFT's own run list, FAT sectors and directory clusters, XFS metadata, Btrfs
// nodes through the chunk tree. `known` adds headers found elsewhere (read through a
// reading, where the members hold no copy).
AnchorScan ScanAnchors(const SampleSet& samples, const FilesystemHeaders& known = {});

// The headers in a volume's first 2 KiB (`start`) as one reading assembles it. A FAT or exFAT
// boot sector and its backup lie in the volume's first block, and a small ext4 has no second
// superblock: where that block is on an absent member, a reading that rebuilds it is the only
// way to them. (Btrfs keeps a superblock copy at 64 MiB, XFS one in every allocation group.)
FilesystemHeaders HeadersAtVolumeStart(ondisk::ByteView start);

bool Empty(const FilesystemHeaders& headers);

} // namespace orvane::detect
