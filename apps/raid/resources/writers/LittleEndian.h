#pragma once

#include <QByteArray>
#include <cstdint>

namespace orvane::artwork {

// Appends little-endian integers and four-character codes, the byte order of bitmap and RIFF
// files.
inline void PutU16(QByteArray& out, std::uint16_t v) {
    out.append(char(v & 0xff)).append(char(v >> 8));
}

inline void PutU32(QByteArray& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(char((v >> shift) & 0xff));
    }
}

inline void PutI32(QByteArray& out, std::int32_t v) {
    PutU32(out, static_cast<std::uint32_t>(v));
}

inline void PutCode(QByteArray& out, const char (&code)[5]) {
    out.append(code, 4);
}

// Overwrites 4 bytes at `at` with v (for sizes known only after the body is written).
inline void PatchU32(QByteArray& out, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + i] = char((v >> (8 * i)) & 0xff);
    }
}

} // namespace orvane::artwork
