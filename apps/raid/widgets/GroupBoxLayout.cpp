/*
 * Computes a themed group box's caption and frame rectangles from the box size and the measured
 * caption size, using integer arithmetic and no drawing.
 */
#include "GroupBoxLayout.h"

namespace orvane {

GroupBoxLayout ComputeGroupBoxLayout(const QSize& boxSize, const QSize& captionSize) {
    const QRect r(1, 1, boxSize.width() - 2, boxSize.height() - 2);
    const int halfCaption = captionSize.height() / 2;
    GroupBoxLayout layout;
    layout.caption = QRect(r.left() + 10, r.top(), captionSize.width(), captionSize.height());
    layout.frame = QRect(r.left(), r.top() + halfCaption, r.width(), r.height() - halfCaption);
    return layout;
}

} // namespace orvane
