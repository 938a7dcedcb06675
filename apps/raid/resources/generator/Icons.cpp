/*
 * Draws the icons on transparent premultiplied-ARGB canvases so unpainted pixels stay see-through.
 * The application icon is laid out on a 32-unit grid and scaled to the requested size, so its 32
 * and 256 pixel versions share one geometry. The Start and Exit icons have fixed sizes and are
 * drawn antialiased, with coordinates chosen for that size.
 */
#include "Artwork.h"
#include "widgets/ArtworkStyle.h"
#include "widgets/DiskMotif.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace orvane::artwork {

namespace {

QImage Transparent(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage DrawAppIcon(int size) {
    QImage image = Transparent(size);
    QPainter painter(&image);
    // At size 256 the scale is 8, so the stack's rectangle (3, 2.5, 26, 27) becomes (24, 20, 208,
    // 216).
    painter.scale(size / 32.0, size / 32.0); // drawn on a 32-unit grid
    DrawDiskStack(painter, QRectF(3, 2.5, 26, 27), 3, BlueDiskStack());
    return image;
}

QImage DrawStartIcon() {
    QImage image = Transparent(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The centre is up and left of the disc's centre (16, 16), and the radius of 18 reaches its
    // far edge, so the light part falls on the upper left.
    QRadialGradient disc(QPointF(12, 10), 18);
    disc.setColorAt(0.0, style::kGo.lighter(125));
    disc.setColorAt(1.0, style::kGo.darker(115));
    painter.setPen(QPen(style::kGo.darker(150), 1.0));
    painter.setBrush(disc);
    // A 1-unit pen centred on the half-pixel edges 2.5 and 29.5 covers exactly pixels 2 and 29,
    // keeping the outline sharp.
    painter.drawEllipse(QRectF(2.5, 2.5, 27, 27));

    // A white arrow pointing right.
    QPainterPath arrow;
    // The shaft spans x 8..16 and y 13..19. The head rises to y 8 and falls to 24 with its tip at
    // (25, 16), so the arrow is centred on row 16.
    arrow.moveTo(8, 13);
    arrow.lineTo(16, 13);
    arrow.lineTo(16, 8);
    arrow.lineTo(25, 16);
    arrow.lineTo(16, 24);
    arrow.lineTo(16, 19);
    arrow.lineTo(8, 19);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::kWhite);
    painter.drawPath(arrow);
    return image;
}

QImage DrawExitIcon() {
    QImage image = Transparent(24);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The door frame and the open door.
    painter.setPen(QPen(style::kInk, 1.5));
    painter.setBrush(style::kSky);
    // With the 1.5 pen, the frame's stroke covers 9..10.5 and 20.5..22 horizontally.
    painter.drawRoundedRect(QRectF(9.75, 2.75, 11.5, 18.5), 1.5, 1.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::kSlate);
    QPainterPath door;
    // The door keeps the frame's left edge at x 10.5. Its right edge at 16.5 runs from 5.5 down to
    // 22, lower than the frame, which gives the swung-open slant.
    door.moveTo(10.5, 3.5);
    door.lineTo(16.5, 5.5);
    door.lineTo(16.5, 22.0);
    door.lineTo(10.5, 20.5);
    door.closeSubpath();
    painter.drawPath(door);
    // A leaving arrow pointing left.
    painter.setPen(QPen(style::kLeave, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The three strokes meet at (3.5, 12); round caps and joins blend the meeting point into one
    // arrow tip.
    painter.drawLine(QPointF(13.5, 12), QPointF(3.5, 12));
    painter.drawLine(QPointF(3.5, 12), QPointF(7.5, 8));
    painter.drawLine(QPointF(3.5, 12), QPointF(7.5, 16));
    return image;
}

} // namespace orvane::artwork
