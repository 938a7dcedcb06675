#pragma once

#include <QRect>
#include <QSize>

namespace orvane {

// The geometry of a themed group box.
//
// R is the widget rectangle shrunk by one pixel on every side. The caption rectangle starts
// 10 pixels right of R's left edge at R's top, as large as the caption text measures. The
// frame runs round R, except that its top line sits at half the caption's height (truncated),
// so it passes through the middle of the caption, which hides it.
//
// For a 250 x 280 box with a caption measuring 80 x 15: R = (1, 1) 248 x 278, caption
// rectangle (11, 1) 80 x 15, frame (1, 8) 248 x 271. With an empty caption (0 x 0) the frame's
// top line is R's top.
struct GroupBoxLayout {
    QRect frame;   // outermost pixels of the frame line (inclusive)
    QRect caption; // filled with the background and holding the caption text
};

GroupBoxLayout ComputeGroupBoxLayout(const QSize& boxSize, const QSize& captionSize);

} // namespace orvane
