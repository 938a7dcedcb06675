/*
 * Draws the header pictures: the main dialog's right-hand banner, the step panes beside it, and
 * setup's progress banner. Each one starts as a white RGB32 canvas from NewPicture.
 * PaintHeaderBand fills it before anything else, because its fills would cover anything drawn
 * earlier. Text and the disk stack are then drawn on top. PaneSpecs lists the panes, and the
 * generator's main draws each with DrawPane and writes it under its fileName.
 */
#include "Artwork.h"
#include "widgets/ArtworkStyle.h"
#include "widgets/DiskMotif.h"

#include <QLinearGradient>
#include <QPainter>

namespace orvane::artwork {

namespace {

// The band behind the main dialog's header pictures and setup's banner: white fading to sky
// blue downwards, with a product-blue rule along the bottom. Vertical only, so the step
// picture and the banner beside it join without a seam.
void PaintHeaderBand(QPainter& painter, const QSize& size) {
    // The gradient runs along y only, from 0 to the full height, so every column gets the same
    // colours. The 72-high banner and panes therefore match at any shared edge.
    QLinearGradient band(0, 0, 0, size.height());
    band.setColorAt(0.0, style::kWhite);
    band.setColorAt(1.0, style::kSky);
    painter.fillRect(QRect(QPoint(0, 0), size), band);
    // The rule takes the last two rows: rows 70 and 71 of a 72-high picture, and rows 85 and 86 of
    // the setup banner.
    painter.fillRect(QRect(0, size.height() - 2, size.width(), 2), style::kBlue);
}

QImage NewPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(style::kWhite);
    return image;
}

// "Orvane" with a line of text beneath, right-aligned at `right`.
void DrawWordmark(QPainter& painter, int right, int baseline, int size, const QString& tagline) {
    painter.setPen(style::kInk);
    painter.setFont(style::Font(size, true));
    // The box reaches 300 px left of `right` and runs from `size` above the baseline to 4 below.
    // Right-bottom alignment puts the word's right edge at `right`. For the banner (310, 38, 30)
    // the box spans x 10..310 and y 8..42.
    const QRect mark(right - 300, baseline - size, 300, size + 4);
    painter.drawText(mark, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("Orvane"));
    painter.setPen(style::kSlate);
    painter.setFont(style::Font(12));
    // The tagline box begins 6 px under the baseline; in the banner it covers y 44..60.
    painter.drawText(QRect(right - 300, baseline + 6, 300, 16), Qt::AlignRight | Qt::AlignTop,
                     tagline);
}

} // namespace

QImage DrawRaidBanner() {
    QImage image = NewPicture(390, 72);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintHeaderBand(painter, image.size());
    // The stack spans x 326..372, leaving 18 px to the right edge and 16 px after the wordmark,
    // which ends at 310.
    DrawDiskStack(painter, QRectF(326, 9, 46, 52), 3, BlueDiskStack());
    DrawWordmark(painter, 310, 38, 30, QStringLiteral("Linearizer for RAID 5"));
    return image;
}

// Seven entries share five step numbers: the "a" variants repeat steps 1 and 2, so they get the
// same disc number and step marks as their partner.
QList<PaneSpec> PaneSpecs() {
    return {
        {QStringLiteral("pane1.BMP"), 1, QStringLiteral("Describe the array"),
         QStringLiteral("Number of disks, array type and block size")},
        {QStringLiteral("pane1a.bmp"), 1, QStringLiteral("Choose your disks"),
         QStringLiteral("Click a drive slot and pick the disk it held")},
        {QStringLiteral("pane2.bmp"), 2, QStringLiteral("Set the member order"),
         QStringLiteral("Place each disk in its array position")},
        {QStringLiteral("pane2a.bmp"), 2, QStringLiteral("Disks chosen"),
         QStringLiteral("Check the order, then press Start")},
        {QStringLiteral("pane3.bmp"), 3, QStringLiteral("Choose the destination"),
         QStringLiteral("Where the arrangement file is written")},
        {QStringLiteral("pane4.bmp"), 4, QStringLiteral("Creating the arrangement"),
         QStringLiteral("Fragments are written one after another")},
        {QStringLiteral("pane5.bmp"), 5, QStringLiteral("Finished"),
         QStringLiteral("The arrangement file is complete")},
    };
}

QImage DrawPane(const PaneSpec& pane) {
    QImage image = NewPicture(336, 72);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintHeaderBand(painter, image.size());

    // The step number in a product-blue disc.
    painter.setRenderHint(QPainter::Antialiasing);
    // With no pen the disc has no outline, only the blue fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::kBlue);
    const QRect disc(14, 15, 38, 38);
    painter.drawEllipse(disc);
    painter.setPen(style::kWhite);
    painter.setFont(style::Font(21, true));
    painter.drawText(disc, Qt::AlignCenter, QString::number(pane.step));

    painter.setPen(style::kInk);
    painter.setFont(style::Font(17, true));
    painter.drawText(QRect(64, 10, 268, 22), Qt::AlignLeft | Qt::AlignVCenter, pane.title);
    painter.setPen(style::kSlate);
    painter.setFont(style::Font(12));
    painter.drawText(QRect(64, 33, 268, 16), Qt::AlignLeft | Qt::AlignVCenter, pane.subtitle);

    // Step marks: those reached in product blue.
    painter.setPen(Qt::NoPen);
    // Mark n sits at x = 64 + (n - 1) * 30 and is 26 wide, so mark 5 spans 184..210. For step 3,
    // marks 1 to 3 are blue and 4 and 5 are kRule.
    for (int step = 1; step <= kPaneSteps; ++step) {
        painter.setBrush(step <= pane.step ? style::kBlue : style::kRule);
        painter.drawRoundedRect(QRectF(64 + (step - 1) * 30, 56, 26, 4), 2, 2);
    }
    return image;
}

// Setup's banner is 87 high, so the band's gradient is stretched over 87 rows and its rule sits
// lower than in the 72-high pictures.
QImage DrawSetupBanner() {
    QImage image = NewPicture(347, 87);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    PaintHeaderBand(painter, image.size());
    painter.setPen(style::kInk);
    painter.setFont(style::Font(30, true));
    painter.drawText(QRect(18, 14, 200, 36), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Orvane"));
    painter.setPen(style::kSlate);
    painter.setFont(style::Font(13));
    painter.drawText(QRect(20, 52, 240, 18), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Setup  \u00b7  Linearizer for RAID 5"));
    DrawDiskStack(painter, QRectF(236, 14, 48, 56), 3, BlueDiskStack());
    return image;
}

} // namespace orvane::artwork
