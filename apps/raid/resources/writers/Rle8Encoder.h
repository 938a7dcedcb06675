#pragma once

#include <QByteArray>
#include <QImage>

namespace orvane::artwork {

// The BI_RLE8 coding of an 8-bit indexed image as a complete (key) frame: rows bottom-up,
// runs of three or more equal pixels as (count, index) pairs, other stretches of three or more
// pixels as literal runs (0, count, pixels, padded to an even length), single and double
// pixels as short runs; (0, 0) after each row but the last, (0, 1) at the end.
//
// The image must be Format_Indexed8.
QByteArray EncodeRle8(const QImage& indexed);

} // namespace orvane::artwork
