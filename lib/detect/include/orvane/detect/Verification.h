#pragma once

#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/VolumeView.h"

namespace orvane::detect {

// Structures read through one candidate geometry whose own checks hold where the filesystem
// says they are: Btrfs tree nodes (checksums over 16 KiB, across block boundaries) reached
// from the superblock's roots, exFAT directories whose entry sets' checksums hold, FAT32
// subdirectories whose "." entry names their cluster, NTFS MFT records that carry their own
// number. With the wrong block size, order or layout the pieces of such a structure come
// from the wrong places, and it fails.
struct Verification {
    int checked = 0;
    int passed = 0;
};

Verification VerifyThrough(const VolumeView& view, const FilesystemHeaders& headers);

} // namespace orvane::detect
