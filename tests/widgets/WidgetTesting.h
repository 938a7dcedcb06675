#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <ostream>

// Helpers for looking at rendered widgets.
namespace orvane::test {

// The widget as it draws now, one image pixel per widget pixel.
inline QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor Pixel(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// A palette colour as pixels show it.
inline QColor Rgb(const QColor& colour) {
    return QColor(colour.rgb());
}

// Colours compare by their 8-bit channels: palette colours may carry 16-bit detail that no
// pixel keeps.

// Whether any pixel of the rectangle has exactly this colour.
inline bool AnyPixelIs(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == colour.rgb()) {
                return true;
            }
        }
    }
    return false;
}

// Whether every pixel of the rectangle has exactly this colour; names the first that has not.
inline ::testing::AssertionResult AllPixelsAre(const QImage& image, const QRect& area,
                                               const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor found(image.pixel(x, y));
            if (found.rgb() != colour.rgb()) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << "," << y << ") is " << found.name().toStdString()
                       << ", not " << colour.name().toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

inline QString ArtworkPath(const char* name) {
    return QStringLiteral(ORVANE_ARTWORK_DIR "/") + QString::fromLatin1(name);
}

} // namespace orvane::test

// Readable failure messages.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << "rgb(" << c.red() << "," << c.green() << "," << c.blue() << ")";
}
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "QPoint(" << p.x() << "," << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
    *os << "QSize(" << s.width() << "x" << s.height() << ")";
}
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
