#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <chrono>

namespace orvane::artwork {

// How an AVI clip's frames are stored.
enum class AviCoding {
    Rle8,  // BI_RLE8, 8-bit palette ('00dc' chunks)
    Rgb8,  // BI_RGB, 8-bit palette ('00db' chunks)
    Rgb24, // BI_RGB, 24-bit ('00db' chunks)
};

// A silent AVI clip with one video stream: RIFF 'AVI ' holding the headers (avih, strh, strf
// with BITMAPINFOHEADER and palette), the 'movi' list with every frame a key frame, and the
// idx1 index. All frames have the first frame's size. The 8-bit codings take Format_Indexed8
// frames whose pixels index the first frame's colour table (at most 256 colours); Rgb24 takes
// frames of any format.
QByteArray EncodeAvi(const QList<QImage>& frames, AviCoding coding,
                     std::chrono::microseconds frameInterval);

// Writes EncodeAvi(...) to path; false when the file cannot be written whole.
bool WriteAvi(const QString& path, const QList<QImage>& frames, AviCoding coding,
              std::chrono::microseconds frameInterval);

} // namespace orvane::artwork
