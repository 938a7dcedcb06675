#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::diskpeek {

// A hex and text view of sectors, 16 bytes a line, each sector under its own heading:
//
//   Sector 2048 (byte 1048576)
//   000  eb 58 90 4d 53 44 4f 53  35 2e 30 00 02 08 20 00  |.X.MSDOS5.0... .|
//
// The line offset counts within the sector (000 to 1f0, hexadecimal). Bytes outside
// printable ASCII show as '.' in the text column. size need not be a whole number of
// sectors: the last sector is shown as far as it goes.
std::string FormatSectors(const std::byte* data, std::size_t size, std::uint64_t firstSector);

} // namespace orvane::diskpeek
