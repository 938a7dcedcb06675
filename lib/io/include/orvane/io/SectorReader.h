#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// Reads sectorCount whole sectors at firstSector of the device or image file at devicePath
// into buffer (at least sectorCount x 512 bytes). Stateless: opens read-only, reads at the
// 64-bit byte offset, closes. Raises nothing. Returns the number of bytes read; a failure at
// any step leaves the unread part of the buffer exactly as it was (and returns what was read
// before the failure, 0 when the device could not be opened).
std::size_t ReadSectors(const std::string& devicePath, std::uint64_t firstSector,
                        std::uint32_t sectorCount, std::byte* buffer);

} // namespace orvane
