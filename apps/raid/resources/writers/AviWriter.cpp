/*
 * Builds a whole silent AVI in memory and writes it out. EncodeAvi first encodes every frame,
 * either as RLE8 through EncodeRle8 or as uncompressed rows, and keeps the largest encoded size
 * for the headers. It then assembles avih, strh and strf (a BITMAPINFOHEADER plus the first
 * frame's palette) inside the hdrl list. The movi chunks and idx1 entries are made in one loop so
 * their offsets agree. Chunk computes each size from a finished body, so nothing is patched
 * afterwards. WriteAvi saves the bytes through QSaveFile.
 */
#include "AviWriter.h"

#include "LittleEndian.h"
#include "Rle8Encoder.h"

#include <QSaveFile>
#include <algorithm>

namespace orvane::artwork {

namespace {

constexpr std::uint32_t kHasIndex = 0x10; // AVIF_HASINDEX
constexpr std::uint32_t kKeyFrame = 0x10; // AVIIF_KEYFRAME
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;

// A chunk: code, body size, body, and a pad byte when the size is odd.
QByteArray Chunk(const char (&code)[5], const QByteArray& body) {
    // The size field holds the body length without the pad byte, and the pad keeps the next chunk
    // on an even offset. A 5-byte body gives 4 + 4 + 5 + 1 = 14 bytes.
    QByteArray out;
    PutCode(out, code);
    PutU32(out, std::uint32_t(body.size()));
    out.append(body);
    if (body.size() % 2 != 0) {
        out.append('\0');
    }
    return out;
}

// A LIST body is its 4-byte type followed by the content, so the list's size includes the type.
QByteArray List(const char (&type)[5], const QByteArray& content) {
    QByteArray body;
    PutCode(body, type);
    body.append(content);
    return Chunk("LIST", body);
}

// Rows bottom-up, padded to 4 bytes.
QByteArray UncompressedFrame(const QImage& frame, AviCoding coding) {
    QByteArray out;
    const int width = frame.width();
    const int bytesPerPixel = coding == AviCoding::Rgb8 ? 1 : 3;
    // For a 36-pixel Rgb8 row, 36 % 4 = 0 adds no padding. For a 5-pixel Rgb24 row, 15 bytes take
    // 1 pad byte.
    const int padding = (4 - (width * bytesPerPixel) % 4) % 4;
    // Rgb24 converts to RGB32 so each scan line reads as QRgb words; Rgb8 reads the frame's own
    // bytes as palette indices.
    const QImage rgb =
        coding == AviCoding::Rgb24 ? frame.convertToFormat(QImage::Format_RGB32) : frame;
    for (int y = frame.height() - 1; y >= 0; --y) {
        if (coding == AviCoding::Rgb8) {
            // Only `width` bytes are copied, because Qt's scan lines can carry their own padding.
            out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), width);
        } else {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                // Each pixel is stored in blue, green, red order.
                out.append(char(qBlue(line[x])))
                    .append(char(qGreen(line[x])))
                    .append(char(qRed(line[x])));
            }
        }
        out.append(QByteArray(padding, '\0'));
    }
    return out;
}

} // namespace

QByteArray EncodeAvi(const QList<QImage>& frames, AviCoding coding,
                     std::chrono::microseconds frameInterval) {
    // An empty list yields an empty array, which WriteAvi reports as failure.
    if (frames.isEmpty()) {
        return {};
    }
    const QSize size = frames.front().size();
    const bool indexed = coding != AviCoding::Rgb24;
    // Only the first frame's colour table is stored; later frames must index the same table.
    const QList<QRgb> palette = indexed ? frames.front().colorTable() : QList<QRgb>();
    // Both codes use "00" for stream 0; "dc" is for RLE frames and "db" for uncompressed ones.
    const char(&frameCode)[5] = coding == AviCoding::Rle8 ? "00dc" : "00db";

    QList<QByteArray> encoded;
    std::uint32_t largest = 0;
    for (const QImage& frame : frames) {
        encoded.append(coding == AviCoding::Rle8 ? EncodeRle8(frame)
                                                 : UncompressedFrame(frame, coding));
        largest = std::max(largest, std::uint32_t(encoded.back().size()));
    }
    // The microsecond count is narrowed to 32 bits; 90 ms gives 90000.
    const auto microSecPerFrame = std::uint32_t(frameInterval.count());
    const auto frameCount = std::uint32_t(frames.size());

    QByteArray mainHeader;
    PutU32(mainHeader, microSecPerFrame);
    // This is bytes per second: largest * 1000000 / interval. For largest 500 at 90000 µs it is
    // 5555. The 64-bit product avoids overflow, and max(1u, ...) avoids division by zero for a
    // zero interval.
    PutU32(mainHeader,
           std::uint32_t(std::uint64_t(largest) * 1000000 / std::max(1u, microSecPerFrame)));
    PutU32(mainHeader, 0); // padding granularity
    PutU32(mainHeader, kHasIndex);
    PutU32(mainHeader, frameCount);
    PutU32(mainHeader, 0); // initial frames
    PutU32(mainHeader, 1); // streams
    PutU32(mainHeader, largest);
    PutI32(mainHeader, size.width());
    PutI32(mainHeader, size.height());
    for (int i = 0; i < 4; ++i) {
        PutU32(mainHeader, 0);
    }

    QByteArray streamHeader;
    PutCode(streamHeader, "vids");
    PutCode(streamHeader, coding == AviCoding::Rle8 ? "mrle" : "DIB ");
    PutU32(streamHeader, 0);                // flags
    PutU16(streamHeader, 0);                // priority
    PutU16(streamHeader, 0);                // language
    PutU32(streamHeader, 0);                // initial frames
    // Rate over scale gives frames per second: 1000000 / 90000 is about 11.1.
    PutU32(streamHeader, microSecPerFrame); // scale / rate = seconds per frame
    PutU32(streamHeader, 1000000);
    PutU32(streamHeader, 0); // start
    PutU32(streamHeader, frameCount);
    PutU32(streamHeader, largest);
    PutU32(streamHeader, 0xffffffffu); // quality: default
    PutU32(streamHeader, 0);           // sample size: varies
    PutU16(streamHeader, 0);           // frame rectangle
    PutU16(streamHeader, 0);
    PutU16(streamHeader, std::uint16_t(size.width()));
    PutU16(streamHeader, std::uint16_t(size.height()));

    QByteArray format;
    PutU32(format, 40);
    PutI32(format, size.width());
    // A positive height marks bottom-up rows, matching UncompressedFrame and EncodeRle8, which
    // both begin at the last scan line.
    PutI32(format, size.height());
    PutU16(format, 1);
    PutU16(format, indexed ? 8 : 24);
    PutU32(format, coding == AviCoding::Rle8 ? kBiRle8 : kBiRgb);
    // biSizeImage is 0 for RLE. For the other codings it is the first frame's byte count, which is
    // every frame's count since all frames share one size and coding.
    PutU32(format, coding == AviCoding::Rle8 ? 0 : std::uint32_t(encoded.front().size()));
    PutI32(format, 0);
    PutI32(format, 0);
    // This is the palette length, and 0 for Rgb24, whose palette list is empty.
    PutU32(format, std::uint32_t(palette.size()));
    PutU32(format, 0);
    for (QRgb colour : palette) {
        // Palette entries are written as RGBQUAD: blue, green, red, then a zero byte.
        format.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour)));
        format.append('\0');
    }

    const QByteArray headers =
        List("hdrl", Chunk("avih", mainHeader) +
                         List("strl", Chunk("strh", streamHeader) + Chunk("strf", format)));

    // Index offsets count from the 'movi' code: the first frame chunk is at 4.
    QByteArray movi;
    QByteArray index;
    std::uint32_t offset = 4;
    for (const QByteArray& frame : encoded) {
        const QByteArray chunk = Chunk(frameCode, frame);
        PutCode(index, frameCode);
        PutU32(index, kKeyFrame);
        PutU32(index, offset);
        // Each index entry records the body length without the pad. The offset advances by the
        // whole chunk, so a 301-byte first frame makes a 310-byte chunk and the next offset is
        // 314.
        PutU32(index, std::uint32_t(frame.size()));
        movi.append(chunk);
        offset += std::uint32_t(chunk.size());
    }

    // The RIFF body holds the "AVI " form type, then hdrl, movi and idx1 in that order.
    QByteArray riffBody;
    PutCode(riffBody, "AVI ");
    riffBody.append(headers);
    riffBody.append(List("movi", movi));
    riffBody.append(Chunk("idx1", index));
    return Chunk("RIFF", riffBody);
}

bool WriteAvi(const QString& path, const QList<QImage>& frames, AviCoding coding,
              std::chrono::microseconds frameInterval) {
    const QByteArray bytes = EncodeAvi(frames, coding, frameInterval);
    QSaveFile file(path);
    // Empty output fails before the file is opened, so no file is created for it.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Commit happens only after a full write; without it, QSaveFile leaves any existing file at
    // path untouched.
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace orvane::artwork
