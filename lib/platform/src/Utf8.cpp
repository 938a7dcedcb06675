/*
 * Checks that text is well-formed UTF-8. Utf8SequenceLength measures the sequence at one position
 * or returns 0, and IsUtf8 steps through the text by those lengths.
 */
#include "orvane/platform/Utf8.h"

namespace orvane {

// Precondition: i < text.size(), since the lead byte is read without a check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // C0, C1 and F5 to FF never lead, and a continuation byte (80 to BF) as lead also gives 0; for
    // example C3 A9 gives 2.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the end of the text is rejected instead of being read past the end.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and code
    // points beyond U+10FFFF (F4).
    const unsigned char second = length > 1 ? byte(i + 1) : 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    // Empty text counts as valid.
    return true;
}

} // namespace orvane
