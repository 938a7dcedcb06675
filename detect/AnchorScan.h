#pragma once

#include "Anchor.h"
#include "SampleSet.h"

#include <vector>

namespace orvane::detect {

struct AnchorScan {
    std::vector<Anchor> anchors;
    std::vector<FoundFilesystem> filesystems;
};

// Looks through every sampled sector of every member (the XOR member included) for the
// structures that carry their own position. First the superblocks and boot sectors, which
// give each filesystem's layout; then, knowing it, the structures placed by it: MFT records
// through the MFT's own run list, FAT sectors and directory clusters, XFS metadata, Btrfs
// nodes through the chunk tree.
AnchorScan ScanAnchors(const SampleSet& samples);

} // namespace orvane::detect
