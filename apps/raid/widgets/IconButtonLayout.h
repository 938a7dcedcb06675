#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace orvane {

// Where an icon button puts its icon relative to its caption.
enum class IconPlacement {
    IconLeft = 0,  // icon left of the caption
    IconAbove = 1, // icon above the caption
    IconRight = 2, // icon right of the caption
    TopLeft = 3,   // icon at the button's top-left corner; the caption keeps the whole face
};

// The geometry of one drawing of an icon button.
struct IconButtonLayout {
    QPoint iconTopLeft; // the icon is drawn at its own size from here, clipped to the button
    QRect captionRect;  // the caption is centred in this rectangle
};

// Places the icon and the caption rectangle within the button's rectangle `item`.
//
//   iconSize       the chosen icon's size; an empty size means no icon (the caption keeps
//                  the whole face)
//   hasCaption     whether the caption text is non-empty
//   margin         the icon's distance from the button edge
//   pressed        whether the button is pressed; icon and caption then move by pressedOffset
//
// Halves truncate toward zero, so an icon larger than the button overhangs both sides
// equally. For example a 32 x 32 icon, IconRight, margin (3, 3), in a 64 x 22 button with a
// caption: icon at (64 - 3 - 32, (22 - 32) / 2) = (29, -5), caption rectangle x 3..29.
IconButtonLayout ComputeIconButtonLayout(const QRect& item, const QSize& iconSize, bool hasCaption,
                                         IconPlacement placement, const QPoint& margin,
                                         bool pressed, const QPoint& pressedOffset);

// The position of a text block of `blockSize` centred in `area`: moved from the area's
// top-left corner by (area width - block width) / 2 across and (area height - block height) / 2
// down, each truncated toward zero.
QRect CentreTextBlock(const QRect& area, const QSize& blockSize);

} // namespace orvane
