#include "Artwork.h"
#include "widgets/ArtworkStyle.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvane::artwork {

// The copy dialog: its animation sits near the top-left corner on plain white (the clip's own
// background), the dialog draws the job's members flowing into the image file across the
// upper part (ArrayPicture), and the lower part, where the figures, the bar and the Stop
// button are, stays a quiet surface.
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

    return image;
}

} // namespace orvane::artwork
