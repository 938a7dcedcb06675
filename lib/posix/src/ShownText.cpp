/*
 * Escapes names and lines for terminals, shell commands and JSON. Utf8Length checks one UTF-8
 * sequence at a time and underlies IsPlainText, DollarQuoted and PrintableLine; DollarQuoted
 * copies valid multi-byte characters and passes every single byte through DollarEscape. ShellWord
 * first guards a name against being read as an option or as "missing", then picks the lightest
 * quoting that still reads back as the same text.
 */
#include "orvane/posix/ShownText.h"

#include <cstdint>
#include <cstdio>

namespace orvane::posix {

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when the byte there starts none
// (a stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut
// sequence). One-byte sequences are the ASCII bytes.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    // For k above 0, byte(k) is called only after the length check below has shown that text[at +
    // k] exists.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t low = 0; // the smallest code point of that length: shorter forms are overlong
    if (lead < 0x80) {
        return 1;
    }
    // 0xc0 and 0xc1 could only begin overlong two-byte forms, and leads from 0xf5 up would exceed
    // U+10FFFF, so the lead alone rejects them.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    // 0x7f >> length keeps the lead's payload bits: 0x1f for a two-byte lead, 0x0f for three and
    // 0x07 for four.
    std::uint32_t code = lead & (0x7f >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(k) & 0x3f);
    }
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    // E0 80 80 decodes to 0, below 0x800, so it is overlong; ED A0 80 decodes to 0xD800, a
    // surrogate; both give 0.
    return code < low || code > 0x10ffff || surrogate ? 0 : length;
}

bool IsControl(std::uint8_t c) {
    return c < 0x20 || c == 0x7f;
}

std::string HexEscape(std::uint8_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

// The escape of one byte inside $'...'.
std::string DollarEscape(std::uint8_t c) {
    switch (c) {
    case 0x1b:
        return "\\e";
    case '\r':
        return "\\r";
    case '\a':
        return "\\a";
    case '\n':
        return "\\n";
    case '\t':
        return "\\t";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\v':
        return "\\v";
    case '\\':
        return "\\\\";
    case '\'':
        return "\\'";
    default:
        // Other control bytes and lone bytes from 0x80 up become \xHH, and printable ASCII passes
        // as it is.
        return IsControl(c) || c >= 0x80 ? HexEscape(c) : std::string(1, static_cast<char>(c));
    }
}

std::string DollarQuoted(std::string_view text) {
    std::string out = "$'";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += DollarEscape(static_cast<std::uint8_t>(text[at]));
            ++at;
        }
    }
    return out + "'";
}

bool IsShellLiteral(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '/' || c == '-' || c == '=' || c == ':' || c == ',' || c == '+' ||
           c == '@' || c == '%';
}

} // namespace

bool IsPlainText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        // Only a one-byte sequence can be a control byte, because every multi-byte sequence is
        // 0x80 or more.
        if (length == 0 || (length == 1 && IsControl(static_cast<std::uint8_t>(text[at])))) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string ShownName(std::string_view name) {
    return IsPlainText(name) ? std::string(name) : DollarQuoted(name);
}

std::string ShellWord(std::string_view word) {
    std::string text(word);
    // Only a relative word gets the prefix: "-x" becomes "./-x", while "/-x" stays as it is.
    if (!text.empty() && text.front() != '/' && (text.front() == '-' || text == "missing")) {
        text = "./" + text;
    }
    // The prefix is added first, so "./" is part of the $'...' form too.
    if (!IsPlainText(text)) {
        return DollarQuoted(text);
    }
    // An empty word is never literal and becomes ''.
    bool literal = !text.empty();
    for (char c : text) {
        literal = literal && IsShellLiteral(c);
    }
    if (literal) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        // Each ' becomes '\'' (close the quote, an escaped quote, reopen it): it's gives
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string PrintableLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = Utf8Length(line, at);
        const auto c = static_cast<std::uint8_t>(line[at]);
        // A tab passes through; an invalid byte is escaped on its own, and the scan resumes at the
        // very next byte.
        if (length == 0 || (length == 1 && IsControl(c) && c != '\t')) {
            out += HexEscape(c);
            ++at;
        } else {
            out.append(line.substr(at, length));
            at += length;
        }
    }
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    // Bytes from 0x80 up are copied as they are, so invalid UTF-8 in text reaches the JSON
    // unchanged.
    for (const unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

} // namespace orvane::posix
