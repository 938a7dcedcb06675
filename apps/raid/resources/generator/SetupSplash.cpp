#include "Artwork.h"
#include "widgets/ArtworkStyle.h"
#include "widgets/DiskMotif.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvane::artwork {

// Setup's splash: the emblem and the wordmark in white on product blue, the product line on
// white beneath. The splash window is a few pixels smaller than the picture, so everything
// keeps clear of the right and bottom edges.
QImage DrawSetupSplash() {
    QImage image(305, 255, QImage::Format_RGB32);
    image.fill(style::kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient sky(0, 0, 305, 160);
    sky.setColorAt(0.0, style::kBlue);
    sky.setColorAt(1.0, style::kDeepBlue);
    painter.fillRect(QRect(0, 0, 305, 160), sky);
    painter.fillRect(QRect(0, 160, 305, 3), style::kAmber);

    DrawDiskStack(painter, QRectF(30, 38, 70, 84), 3, WhiteDiskStack());

    painter.setPen(style::kWhite);
    painter.setFont(style::Font(44, true));
    painter.drawText(QRect(116, 50, 180, 52), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Orvane"));
    painter.setPen(QColor(210, 230, 248));
    painter.setFont(style::Font(13));
    painter.drawText(QRect(119, 100, 180, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Linearizer for RAID 5"));

    painter.setPen(style::kInk);
    painter.setFont(style::Font(18, true));
    painter.drawText(QRect(0, 182, 298, 24), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Setup"));
    painter.setPen(style::kSlate);
    painter.setFont(style::Font(12));
    painter.drawText(QRect(0, 208, 298, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Recovering striped arrays, block by block"));
    return image;
}

} // namespace orvane::artwork
