#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The picture format of an AVI clip's video stream, from its BITMAPINFOHEADER.
struct AviVideoFormat {
    static constexpr std::uint32_t kRgb = 0;  // BI_RGB: uncompressed rows
    static constexpr std::uint32_t kRle8 = 1; // BI_RLE8: run-length coded 8-bit rows

    QSize size;           // frame size in pixels
    bool topDown = false; // rows stored top row first (negative height; BI_RGB only)
    int bitCount = 0;     // 8 or 24
    std::uint32_t compression = kRgb;
    QList<QRgb> palette; // 8-bit clips: the colour of each index (missing entries black)
};

// A silent animation clip in an AVI file: the first video stream's format, its frame interval
// and the byte span of each of its frames ('##db' / '##dc' chunks of the 'movi' list, in file
// order; the index is not needed).
//
// Plays uncompressed 8-bit (palette) and 24-bit clips and RLE8 clips. Parsing checks every
// size against the bytes present: a truncated file yields the frames that are complete, and
// no complete frame (or a format this player does not draw) means no clip.
class AviClip {
public:
    // Largest file taken for a clip: an animation of a dialog is a few kilobytes.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // Largest frame side taken.
    static constexpr int kMaxSide = 4096;

    static std::optional<AviClip> Load(const QString& path);
    static std::optional<AviClip> Parse(QByteArray bytes);

    const AviVideoFormat& Format() const { return format; }
    // Time per frame: the main header's, else the stream's scale / rate, else 100 ms; kept
    // within 10 ms .. 10 s.
    std::chrono::microseconds FrameInterval() const { return interval; }
    int FrameCount() const { return static_cast<int>(frames.size()); }
    // The bytes of frame i (0 <= i < FrameCount()); empty for a dropped frame.
    QByteArrayView FrameData(int i) const;

private:
    struct Span {
        qsizetype offset;
        qsizetype size;
    };
    AviClip() = default;

    QByteArray bytes;
    AviVideoFormat format;
    std::chrono::microseconds interval{100000};
    std::vector<Span> frames;
};

} // namespace orvane
