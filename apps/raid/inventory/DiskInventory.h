#pragma once

#include "DiskEntry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The disk inventory: the product's disk probe, run once at start, records every attached
// disk in the store (see InventoryKeys.h); raid reads that record whenever it needs it and
// never writes it after the probe has run.
namespace orvane {

// What the start-up does after RunProbe.
enum class ProbeResult {
    Proceed,      // go on, with whatever the inventory holds (possibly no disks)
    Refused,      // end the process with exit status 0: the probe is missing (a message was
                  // shown) or the inventory key could not be created (no message)
    SubkeyFailed, // end the process at once with exit status 1, no message: an inventory
                  // subkey could not be created
};

// Runs the probe "DriveSurvey.exe" of installFolder (found without regard to case) on a
// fresh inventory and waits for it, without a time limit:
//   1. probe missing: message "DriveSurvey.exe is missing or corrupted" (caption "Orvane",
//      error icon), Refused;
//   2. deletes the "OV Windows" tree, so no entry of an earlier run survives;
//   3. creates "OV Windows" (failure: Refused) and its six subkeys Cylinder, Head, MediaType,
//      Model, SectorsPerTrack, Size in that order (failure: SubkeyFailed, the rest untried);
//   4. probe gone meanwhile: Proceed without starting anything;
//   5. starts the probe with argument 0 its full path and argument 1 an empty text, no shell,
//      in raid's own working folder and environment; how it ends, and whether it could be
//      started at all, does not matter: Proceed.
// Call it once, from the user-interface thread, with the install record's non-empty folder.
// It blocks until the probe has ended.
ProbeResult RunProbe(const std::string& installFolder);

// The attached disks in ascending disk number: every N in 0..31 with a "DiskN" value under
// "OV Windows" and under "OV Windows\Model", each of at most 254 characters, with the
// device path, size and identity the probe recorded for it. Reads the store each time; never
// reruns the probe.
std::vector<DiskEntry> ListDisks();

// The size of disk N in 512-byte sectors, from its "Size" text (SectorsFromSizeText). 0 when
// the value is missing or longer than 254 characters.
std::int64_t QueryDiskSectors(DiskNumber diskNumber);

// The device path the probe recorded for disk N (a block device such as /dev/sdb, or an image
// file); empty when there is none or it is longer than 254 characters.
std::string DevicePath(DiskNumber diskNumber);

// A "Size" text as a signed 64-bit number of bytes, divided by 512 with the remainder dropped.
// The number is read as C's strtoll reads base 10: optional leading white space and sign, then
// digits up to the first non-digit; no digits give 0, a number beyond the 64-bit range the
// nearest limit. "1024" -> 2, "1535" -> 2, "511" -> 0, " +2048 GB" -> 4, "abc" -> 0.
std::int64_t SectorsFromSizeText(std::string_view text);

} // namespace orvane
