#pragma once

#include "AviClip.h"

#include <QImage>

namespace orvane {

// Turns the frames of a clip, in order, into pictures. It keeps the current picture because
// an RLE8 frame may be a delta that repaints only part of the previous one.
class AviFrameDecoder {
public:
    explicit AviFrameDecoder(const AviVideoFormat& format);

    // Clears the picture to the palette's first colour (black without a palette): the state
    // before a clip's first frame.
    void Reset();

    // Draws one frame onto the picture. An uncompressed frame replaces the picture; an RLE8
    // frame paints the pixels it codes and leaves the others. An empty frame (a dropped
    // frame) changes nothing. Returns false when the frame is malformed: an uncompressed frame
    // too short for its rows changes nothing; an RLE8 stream keeps what it drew before the
    // fault. Never reads or writes outside the frame or the picture.
    bool Decode(QByteArrayView frame);

    const QImage& Picture() const { return picture; }

private:
    bool DecodeRgb(QByteArrayView frame);
    bool DecodeRle8(QByteArrayView frame);
    QRgb PaletteColor(unsigned index) const;

    AviVideoFormat format;
    QImage picture; // Format_RGB32, top row first
};

} // namespace orvane
