#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::msglib {

// The longest text GetMSG hands out: its callers offer 256-byte buffers, NUL included.
inline constexpr std::size_t kMaxMessageBytes = 255;

// Looks up one message in the text of a catalogue file.
//
// Catalogue format, one message per line:
//   <number> <blanks or tabs> <text>
// Lines that are empty or start with '#' are comments. In the text, "\n" stands for a line
// break and "\\" for a backslash; a trailing carriage return is dropped. The first line with
// the number wins. Texts are UTF-8.
//
// Returns the text, cut to at most kMaxMessageBytes bytes (never inside a UTF-8 sequence),
// or nothing when the catalogue holds no such number.
std::optional<std::string> FindMessage(std::string_view catalogue, int number);

// The largest catalogue read; the shipped ones are a few KiB.
inline constexpr std::size_t kLargestCatalogue = 64 * 1024;

// Reads a whole catalogue file, trusted as setup trusts this library itself: a regular file
// (a link in its place is refused, a FIFO never waited on), owned by the user or root and
// writable by nobody else, in a folder of the same kind, at most kLargestCatalogue bytes.
// Nothing when it is not such a file or cannot be read.
std::optional<std::string> ReadCatalogueFile(const std::string& path);

} // namespace orvane::msglib
