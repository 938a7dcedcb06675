/*
 * Renders raw bytes as a hex dump split into 512-byte sectors, each under a heading that gives its
 * absolute sector and byte number. FormatSectors walks the data one sector at a time and hands
 * each run of up to 16 bytes to AppendLine. AppendLine writes the offset, a hex column with a gap
 * after the eighth byte, and a printable-ASCII column. All output builds up in one string.
 */
#include "SectorDump.h"

#include <cstdio>

namespace orvane::diskpeek {
namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kLineBytes = 16;

void AppendLine(std::string& out, const std::byte* line, std::size_t count, std::size_t offset) {
    char text[16];
    // The offset is at least three hex digits, so the lines of one sector line up from 000 to 1f0.
    std::snprintf(text, sizeof text, "%03zx ", offset);
    out += text;
    for (std::size_t i = 0; i < kLineBytes; ++i) {
        if (i == kLineBytes / 2)
            out += ' ';
        if (i < count) {
            std::snprintf(text, sizeof text, " %02x", static_cast<unsigned>(line[i]));
            out += text;
        } else {
            // Missing bytes are padded so the text column stays aligned: a 5-byte line gets 11
            // blank three-space slots.
            out += "   ";
        }
    }
    out += "  |";
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '.';
    }
    out += "|\n";
}

} // namespace

std::string FormatSectors(const std::byte* data, std::size_t size, std::uint64_t firstSector) {
    std::string out;
    for (std::size_t start = 0; start < size; start += kSectorBytes) {
        const std::uint64_t sector = firstSector + start / kSectorBytes;
        out += "Sector " + std::to_string(sector) + " (byte " +
               std::to_string(sector * kSectorBytes) + ")\n";
        // A partial last sector ends at size: with size 700, the second sector covers bytes 512 to
        // 699, ending in a 12-byte line.
        const std::size_t end = std::min(size, start + kSectorBytes);
        for (std::size_t line = start; line < end; line += kLineBytes)
            AppendLine(out, data + line, std::min(kLineBytes, end - line), line - start);
        out += '\n';
    }
    return out;
}

} // namespace orvane::diskpeek
