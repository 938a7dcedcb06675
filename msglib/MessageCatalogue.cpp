/*
 * Finds one message by number in the text of a catalogue. FindMessage walks the text line by line
 * through string views, skips blank and comment lines, and parses the leading number with
 * from_chars. For the first line whose number matches, it unescapes the rest of the line and cuts
 * it to kMaxMessageBytes. ReadCatalogueFile supplies that text from a file; the two share no
 * state, so one read can serve many lookups.
 */
#include "MessageCatalogue.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace orvane::msglib {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (text[i + 1] == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Cuts to at most kMaxMessageBytes without splitting a UTF-8 sequence: the cut moves back
// over continuation bytes (10xxxxxx) to the start of the sequence they belong to.
void CutToLimit(std::string& text) {
    if (text.size() <= kMaxMessageBytes)
        return;
    std::size_t end = kMaxMessageBytes;
    // Example: a 300-byte text with a two-byte sequence in bytes 254 and 255. Byte 255 is a
    // continuation byte, so end moves back to 254, stops on the lead byte, and the text keeps 254
    // bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

} // namespace

std::optional<std::string> FindMessage(std::string_view catalogue, int number) {
    while (!catalogue.empty()) {
        const std::size_t lineEnd = catalogue.find('\n');
        std::string_view line = catalogue.substr(0, lineEnd);
        // The last line may have no line break; then nothing remains and the loop ends after it.
        catalogue =
            lineEnd == std::string_view::npos ? std::string_view{} : catalogue.substr(lineEnd + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t pos = 0;
        while (pos < line.size() && IsBlank(line[pos]))
            ++pos;
        // Leading blanks and tabs are skipped before the # test, so an indented # line is also a
        // comment.
        if (pos == line.size() || line[pos] == '#')
            continue;

        int lineNumber = 0;
        const char* first = line.data() + pos;
        const char* last = line.data() + line.size();
        // A line that does not start with a number, or whose number overflows int, fails here and
        // is skipped like any line with a different number.
        const auto [numberEnd, error] = std::from_chars(first, last, lineNumber);
        if (error != std::errc{} || lineNumber != number)
            continue;
        // The number must stand alone: "12abc" is not message 12.
        if (numberEnd != last && !IsBlank(*numberEnd))
            continue;
        const char* text = numberEnd;
        // When nothing follows the number, the message is the empty text, not nothing.
        while (text != last && IsBlank(*text))
            ++text;
        std::string message =
            Unescape(std::string_view(text, static_cast<std::size_t>(last - text)));
        CutToLimit(message);
        return message;
    }
    return std::nullopt;
}

std::optional<std::string> ReadCatalogueFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives nothing. An empty file gives an empty text, in which
    // FindMessage finds no number.
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

} // namespace orvane::msglib
