#pragma once

#include "orvane/ondisk/ByteView.h"

#include <cstdint>

namespace orvane::ondisk {

// CRC-32C (Castagnoli, reflected 0x82F63B78) as btrfs, ext4 and XFS use it: `seed` is the
// running register (callers pass ~0 to start and invert at the end, as each format says).
std::uint32_t Crc32cUpdate(std::uint32_t seed, ByteView bytes);

// CRC-32 (IEEE 802.3, reflected 0xEDB88320) of GPT headers and entry arrays: the usual
// inverted start and end.
std::uint32_t Crc32(ByteView bytes);

} // namespace orvane::ondisk
