#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::ondisk {

// An NTFS boot sector (the first sector of the volume; its backup is the volume's last
// sector).
struct NtfsBoot {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t clusterBytes = 0;
    std::uint64_t totalSectors = 0;
    std::uint64_t mftCluster = 0;
    std::uint64_t mftMirrorCluster = 0;
    std::uint32_t recordBytes = 0; // an MFT record, usually 1024

    // Where the backup copy sits: the sector after the last one the volume counts.
    std::uint64_t BackupVolumeByte() const { return totalSectors * bytesPerSector; }
};

std::optional<NtfsBoot> ParseNtfsBoot(ByteView sector);

// A run of clusters of a non-resident attribute.
struct NtfsRun {
    std::uint64_t firstVcn = 0;
    std::uint64_t cluster = 0; // logical cluster number
    std::uint64_t length = 0;  // clusters
};

// An MFT "FILE" record of recordBytes bytes whose update-sequence fixups hold: the last two
// bytes of every sector equal the record's sequence number, so the sectors belong together.
// Returns the record number the record states for itself (offset 0x2C).
std::optional<std::uint32_t> NtfsRecordNumber(ByteView record, std::uint32_t recordBytes);

// The runs of the unnamed $DATA attribute of a record (the MFT's own record 0 tells where the
// MFT lies). The record is copied and its fixups applied first. Empty when there is none or
// the run list is damaged.
std::vector<NtfsRun> NtfsDataRuns(ByteView record, std::uint32_t recordBytes);

} // namespace orvane::ondisk
