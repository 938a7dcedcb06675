#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orvane::artwork {

// A 24-bit uncompressed Windows bitmap of the image: BITMAPFILEHEADER (14 bytes),
// BITMAPINFOHEADER (40 bytes, BI_RGB, 96 dpi), then the rows bottom-up, each as blue, green,
// red bytes padded to a multiple of 4. Transparency is flattened onto black.
QByteArray EncodeBmp24(const QImage& image);

// Writes EncodeBmp24(image) to path; false when the file cannot be written whole.
bool WriteBmp24(const QString& path, const QImage& image);

} // namespace orvane::artwork
