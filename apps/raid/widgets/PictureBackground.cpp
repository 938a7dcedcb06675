/*
 * Loads a background picture once at construction and draws it unscaled at the painter's origin;
 * Paint reports whether there was anything to draw.
 */
#include "PictureBackground.h"

#include <QImage>
#include <QPainter>

namespace orvane {

PictureBackground::PictureBackground(const QString& path) {
    const QImage image(path);
    if (!image.isNull()) {
        picture = QPixmap::fromImage(image);
        picture.setDevicePixelRatio(1.0); // one picture pixel per device-independent pixel
    }
}

bool PictureBackground::Paint(QPainter& painter) const {
    if (picture.isNull()) {
        return false;
    }
    // Because the ratio was set to 1.0 at load, the picture covers as many logical pixels as it
    // has pixels.
    painter.drawPixmap(QPoint(0, 0), picture);
    return true;
}

} // namespace orvane
