#include "Artwork.h"
#include "ArtworkStyle.h"
#include "DiskMotif.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvane::artwork {

// The copy dialog: its animation sits at the top-left corner on plain white (the clip's own
// background), the member disks with one rebuilt member flow into the image file across the
// upper part, and the lower part, where the figures, the bar and the Stop button are, stays a
// quiet surface.
QImage DrawCopyBackground() {
    QImage image(426, 361, QImage::Format_RGB32);
    image.fill(style::kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient surface(0, 44, 0, 170);
    surface.setColorAt(0.0, style::kWhite);
    surface.setColorAt(1.0, style::kMist);
    painter.fillRect(QRect(0, 44, 426, 126), surface);
    painter.fillRect(QRect(0, 170, 426, 191), style::kMist);
    painter.fillRect(QRect(0, 170, 426, 1), style::kRule);

    painter.setPen(style::kInk);
    painter.setFont(style::Font(20, true));
    painter.drawText(QRect(200, 8, 210, 24), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Orvane"));
    painter.setPen(style::kSlate);
    painter.setFont(style::Font(11));
    painter.drawText(QRect(200, 31, 210, 14), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Rebuilding the array image"));

    // Four members; the third is the absent one, rebuilt by XOR from the others. The parity
    // row moves one member left per row, as in the array.
    const int members = 4;
    const int rows = 4;
    for (int m = 0; m < members; ++m) {
        const QRectF area(44 + m * 52, 62, 38, 88);
        const int parityRow = (members - 1 - m + rows) % rows;
        DrawMemberDisk(painter, area, rows, parityRow, m == 2);
    }
    DrawArrow(painter, QPointF(258, 106), QPointF(306, 106), style::kBlue, 3.0);

    // The image file being written: fragments stacked behind the current one.
    DrawSheet(painter, QRectF(334, 70, 44, 58), QColor(236, 241, 247), style::kSlate);
    DrawSheet(painter, QRectF(326, 78, 44, 58), QColor(244, 247, 251), style::kSlate);
    DrawSheet(painter, QRectF(318, 86, 44, 58), style::kWhite, style::kInk);
    const QRectF tag(323, 126, 34, 14);
    painter.fillRect(tag, style::kWhite);
    painter.setPen(style::kBlue);
    painter.setFont(style::Font(10, true));
    painter.drawText(tag, Qt::AlignCenter, QStringLiteral(".img"));
    return image;
}

} // namespace orvane::artwork
