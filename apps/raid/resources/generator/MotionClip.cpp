#include "Artwork.h"
#include "widgets/ArtworkStyle.h"

#include <QHash>
#include <QPainter>
#include <QPolygon>

namespace orvane::artwork {

namespace {

constexpr int kSide = 36;
constexpr int kFrames = 12;

// One frame, pixel art without smoothing so the clip keeps a handful of colours: three disks
// on the left whose activity lights take turns, a data block travelling to the sheet on the
// right, and the sheet's lines filling as blocks arrive.
QImage DrawFrame(int frame) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(style::kWhite);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);

    for (int disk = 0; disk < 3; ++disk) {
        const int top = 7 + disk * 8;
        painter.fillRect(QRect(2, top + 2, 15, 5), style::kBlue);
        painter.fillRect(QRect(2, top + 6, 15, 1), style::kDeepBlue);
        painter.fillRect(QRect(3, top, 13, 2), style::kPaleBlue);
        painter.fillRect(QRect(2, top + 1, 1, 1), style::kPaleBlue);
        painter.fillRect(QRect(16, top + 1, 1, 1), style::kPaleBlue);
        const bool lit = frame % 3 == disk;
        painter.fillRect(QRect(13, top + 4, 2, 1), lit ? style::kAmber : style::kDeepBlue);
    }

    // The sheet: white with an outline whose top-right corner is folded over.
    painter.fillRect(QRect(23, 6, 11, 25), style::kWhite);
    painter.setPen(style::kInk);
    const QPoint outline[] = {{23, 6}, {29, 6}, {33, 10}, {33, 30}, {23, 30}};
    painter.drawPolygon(outline, 5);
    painter.drawPolyline(QPolygon({QPoint(29, 6), QPoint(29, 10), QPoint(33, 10)}));
    const int lines = (frame / 2) % 7;
    for (int line = 0; line < lines; ++line) {
        painter.fillRect(QRect(25, 12 + line * 3, line % 2 == 0 ? 7 : 5, 1), style::kSlate);
    }

    // The travelling block: from the disks to the sheet in six steps, then again.
    const int step = frame % 6;
    painter.fillRect(QRect(17 + step, 17, 2, 2), style::kBlue);
    return image;
}

} // namespace

QList<QImage> DrawMotionFrames() {
    QList<QImage> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.append(DrawFrame(i));
    }
    // One palette for the whole clip: the colours in order of first use.
    QList<QRgb> palette;
    QHash<QRgb, int> indexOf;
    for (const QImage& frame : frames) {
        for (int y = 0; y < kSide; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < kSide; ++x) {
                if (!indexOf.contains(line[x])) {
                    indexOf.insert(line[x], int(palette.size()));
                    palette.append(line[x]);
                }
            }
        }
    }
    if (palette.size() > 256) {
        return {}; // not an 8-bit clip: the caller reports the clip as not written
    }
    QList<QImage> indexed;
    for (const QImage& frame : frames) {
        QImage out(kSide, kSide, QImage::Format_Indexed8);
        out.setColorTable(palette);
        for (int y = 0; y < kSide; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            uchar* line = out.scanLine(y);
            for (int x = 0; x < kSide; ++x) {
                line[x] = uchar(indexOf.value(in[x]));
            }
        }
        indexed.append(out);
    }
    return indexed;
}

} // namespace orvane::artwork
