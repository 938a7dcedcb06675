#pragma once

#include <QColor>

namespace orvane {

// Brightens (shade > 0) or darkens (shade < 0) a colour by moving red, green and blue by one
// common amount, the largest that keeps every channel within 0..255, so the hue stays.
//
//   (212, 208, 200) + 30  ->  (242, 238, 230)   every channel can take 30
//   (236, 233, 216) + 30  ->  (255, 252, 235)   red can take only 19, so all move by 19
//
// The shade is expected within -255..255; alpha is kept.
QColor ShadeColor(const QColor& colour, int shade);

} // namespace orvane
