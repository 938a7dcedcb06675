/*
 * Computes where an icon button draws its icon and the rectangle its caption is centred in, from
 * the button rectangle, the icon size, the placement and the pressed state. The layout starts with
 * the icon at the button's top-left and the caption over the whole face. Each placement then moves
 * the icon and trims the caption. A pressed button afterwards shifts both by the same offset.
 * CentreTextBlock is a separate helper that centres a measured text block in a given area.
 */
#include "IconButtonLayout.h"

namespace orvane {

IconButtonLayout ComputeIconButtonLayout(const QRect& item, const QSize& iconSize, bool hasCaption,
                                         IconPlacement placement, const QPoint& margin,
                                         bool pressed, const QPoint& pressedOffset) {
    // Default for no icon and for TopLeft: the icon at the corner, the caption keeping the whole
    // face.
    IconButtonLayout layout{item.topLeft(), item};
    if (!iconSize.isEmpty()) {
        const int w = iconSize.width();
        const int h = iconSize.height();
        const int centredLeft = item.left() + (item.width() - w) / 2;
        const int centredTop = item.top() + (item.height() - h) / 2;
        QPoint& icon = layout.iconTopLeft;
        QRect& caption = layout.captionRect;
        switch (placement) {
        case IconPlacement::IconLeft:
            if (hasCaption) {
                icon.setX(item.left() + margin.x());
                // The caption loses margin plus icon width on the left while its right edge stays;
                // with item x 0..63, margin 3 and a 16-wide icon, the caption starts at 19.
                caption.setLeft(caption.left() + margin.x() + w);
            } else {
                icon.setX(centredLeft);
            }
            icon.setY(centredTop);
            break;
        case IconPlacement::IconAbove:
            icon.setX(centredLeft);
            if (hasCaption) {
                icon.setY(item.top() + margin.y());
                // Only the icon height comes off the top, not the margin, so the caption begins at
                // item top + h while the icon starts at top + margin.
                caption.setTop(caption.top() + h);
            } else {
                icon.setY(centredTop);
            }
            break;
        case IconPlacement::IconRight:
            if (hasCaption) {
                icon.setX(item.left() + item.width() - margin.x() - w);
                // The caption runs from the margin to where the icon begins.
                caption = QRect(item.left() + margin.x(), caption.top(),
                                caption.width() - 2 * margin.x() - w, caption.height());
                icon.setY(centredTop);
            } else {
                icon.setX(centredLeft); // across only: the icon stays at the top edge
            }
            break;
        case IconPlacement::TopLeft:
            break;
        }
    }
    // Applied after placement, and also when there is no icon, so the caption moves by the same
    // offset in every case.
    if (pressed) {
        layout.iconTopLeft += pressedOffset;
        layout.captionRect.translate(pressedOffset);
    }
    return layout;
}

QRect CentreTextBlock(const QRect& area, const QSize& blockSize) {
    return QRect(area.left() + (area.width() - blockSize.width()) / 2,
                 area.top() + (area.height() - blockSize.height()) / 2, blockSize.width(),
                 blockSize.height());
}

} // namespace orvane
