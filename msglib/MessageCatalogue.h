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

// Reads a whole catalogue file; nothing when it cannot be opened or read.
std::optional<std::string> ReadCatalogueFile(const std::string& path);

} // namespace orvane::msglib
