#include "AviFrameDecoder.h"

namespace orvane {

AviFrameDecoder::AviFrameDecoder(const AviVideoFormat& clipFormat)
    : format(clipFormat), picture(clipFormat.size, QImage::Format_RGB32) {
    Reset();
}

void AviFrameDecoder::Reset() {
    picture.fill(PaletteColor(0));
}

QRgb AviFrameDecoder::PaletteColor(unsigned index) const {
    return index < static_cast<unsigned>(format.palette.size()) ? format.palette[index]
                                                                : qRgb(0, 0, 0);
}

bool AviFrameDecoder::Decode(QByteArrayView frame) {
    if (frame.isEmpty()) {
        return true;
    }
    return format.compression == AviVideoFormat::kRle8 ? DecodeRle8(frame) : DecodeRgb(frame);
}

bool AviFrameDecoder::DecodeRgb(QByteArrayView frame) {
    const int width = format.size.width();
    const int height = format.size.height();
    const int bytesPerPixel = format.bitCount / 8;
    // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes plus 2.
    const qsizetype stride = (qsizetype(width) * bytesPerPixel + 3) / 4 * 4;
    if (frame.size() < stride * height) {
        return false;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(frame.data());
    for (int row = 0; row < height; ++row) {
        const unsigned char* in = data + stride * row;
        // Bottom-up rows store the picture's last row first.
        const int y = format.topDown ? row : height - 1 - row;
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bytesPerPixel == 1) {
                out[x] = PaletteColor(in[x]);
            } else {
                const unsigned char* p = in + 3 * x; // blue, green, red
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return true;
}

bool AviFrameDecoder::DecodeRle8(QByteArrayView frame) {
    // The stream is pairs of bytes, rows bottom-up:
    //   n > 0, c       a run of n pixels of colour c
    //   0, 0           end of the row
    //   0, 1           end of the picture
    //   0, 2, dx, dy   move right dx and up dy rows (the skipped pixels stay as they were)
    //   0, n >= 3      n literal pixels follow, padded to an even count
    const auto* data = reinterpret_cast<const unsigned char*>(frame.data());
    const qsizetype size = frame.size();
    const int width = format.size.width();
    const int height = format.size.height();
    qsizetype at = 0;
    // 64-bit so that no stream of runs and moves, however long, can overflow them.
    qint64 x = 0;
    qint64 row = 0; // counted from the bottom
    auto put = [&](qint64 px, unsigned index) {
        if (px >= 0 && px < width && row >= 0 && row < height) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(int(height - 1 - row)));
            line[px] = PaletteColor(index);
        }
    };
    while (size - at >= 2) {
        const unsigned first = data[at];
        const unsigned second = data[at + 1];
        at += 2;
        if (first > 0) {
            for (unsigned i = 0; i < first; ++i) {
                put(x + i, second);
            }
            x += first;
            continue;
        }
        switch (second) {
        case 0:
            x = 0;
            ++row;
            break;
        case 1:
            return true;
        case 2:
            if (size - at < 2) {
                return false;
            }
            x += data[at];
            row += data[at + 1];
            at += 2;
            break;
        default: {
            const qsizetype count = second;
            const bool whole = size - at >= count;
            const qsizetype present = whole ? count : size - at;
            for (qsizetype i = 0; i < present; ++i) {
                put(x + i, data[at + i]);
            }
            if (!whole) {
                return false;
            }
            x += count;
            at += count + (count & 1);
            break;
        }
        }
        if (row >= height) {
            return true; // nothing more can land on the picture
        }
    }
    // A stream without its end marker is taken as far as it goes.
    return true;
}

} // namespace orvane
