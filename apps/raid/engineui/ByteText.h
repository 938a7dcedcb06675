#pragma once

#include <cstdint>
#include <string>

// Byte counts as people read them.
namespace orvane {

// Digits grouped by threes with commas: 688128000 -> "688,128,000"; -1234 -> "-1,234".
std::string GroupedNumber(std::int64_t value);

// A size in binary units with one decimal, from KiB up: 512 -> "512 bytes",
// 1536 -> "1.5 KiB", 688128000 -> "656.3 MiB", 2000398934016 -> "1.8 TiB".
std::string ShortSize(std::int64_t bytes);

// Both: "688,128,000 bytes (656.3 MiB)"; below 1 KiB just "512 bytes".
std::string BytesAndSize(std::int64_t bytes);

// A duration as "1 h 02 min", "3 min 07 s" or "12 s" (below a second: "less than a second").
std::string DurationText(double seconds);

} // namespace orvane
