#pragma once

#include <cstddef>
#include <string_view>

namespace orvane {

// Length of the well-formed UTF-8 sequence that starts at text[i] (1 to 4), or 0 when none
// starts there: a stray continuation byte, a cut-off sequence, an overlong form, a surrogate
// or a code point beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// True when all of text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

} // namespace orvane
