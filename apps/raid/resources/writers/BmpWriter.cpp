/*
 * Writes images as 24-bit Windows bitmaps. EncodeBmp24 converts the image to RGB32 so every pixel
 * is a QRgb word. It then appends the 14-byte file header and the 40-byte info header, followed by
 * the rows from bottom to top, each stored as blue, green, red bytes padded to a multiple of four.
 * WriteBmp24 encodes and saves the result through QSaveFile, and commits only after a full write.
 */
#include "BmpWriter.h"

#include "LittleEndian.h"

#include <QSaveFile>

namespace orvane::artwork {

namespace {

constexpr std::uint32_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
// 96 dots per inch divided by 0.0254 metres per inch is about 3779.5, rounded to 3780.
constexpr std::int32_t kPixelsPerMetre96Dpi = 3780;

} // namespace

QByteArray EncodeBmp24(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    // Each row is padded to 4 bytes: 305 pixels take 915 bytes plus 1.
    const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = stride * std::uint32_t(height);
    // The pixels start at byte 54, straight after both headers, because 24-bit images carry no
    // palette.
    const std::uint32_t offset = kFileHeaderBytes + kInfoHeaderBytes;

    QByteArray out;
    out.reserve(qsizetype(offset + pixelBytes));
    out.append("BM", 2);
    // For the 426 x 361 copy background, the stride is 1280, pixelBytes is 462080 and the file
    // size is 462134.
    PutU32(out, offset + pixelBytes);
    PutU32(out, 0); // reserved
    PutU32(out, offset);

    PutU32(out, kInfoHeaderBytes);
    PutI32(out, width);
    PutI32(out, height); // positive: bottom-up rows
    PutU16(out, 1);      // planes
    PutU16(out, 24);     // bits per pixel
    PutU32(out, 0);      // BI_RGB
    PutU32(out, pixelBytes);
    PutI32(out, kPixelsPerMetre96Dpi);
    PutI32(out, kPixelsPerMetre96Dpi);
    PutU32(out, 0); // colours used
    PutU32(out, 0); // colours important

    for (int y = height - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            out.append(char(qBlue(line[x])))
                .append(char(qGreen(line[x])))
                .append(char(qRed(line[x])));
        }
        // The padding is stride minus width * 3: 2 bytes for a 426-pixel row.
        out.append(QByteArray(qsizetype(stride - std::uint32_t(width) * 3), '\0'));
    }
    return out;
}

bool WriteBmp24(const QString& path, const QImage& image) {
    QSaveFile file(path);
    // If the file cannot be opened, the function returns false without encoding the image.
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray bytes = EncodeBmp24(image);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace orvane::artwork
