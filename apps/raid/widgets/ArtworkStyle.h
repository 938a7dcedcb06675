#pragma once

#include <QColor>
#include <QFont>

// The product's look: a few calm colours, one typeface. Every picture draws from these.
namespace orvane::artwork::style {

inline const QColor kInk(27, 42, 65);         // text, outlines
inline const QColor kSlate(96, 110, 128);     // secondary text
inline const QColor kBlue(16, 140, 231);      // the product colour (group-box captions)
inline const QColor kDeepBlue(11, 84, 150);   // shaded sides of disks, dark backgrounds
inline const QColor kPaleBlue(120, 186, 240); // lit tops of disks
inline const QColor kSky(232, 242, 251);      // bottom of the header band
inline const QColor kMist(243, 246, 250);     // quiet surfaces
inline const QColor kRule(214, 223, 233);     // hairlines, inactive step marks
inline const QColor kAmber(240, 165, 60);     // parity blocks
inline const QColor kGo(40, 150, 75);         // the start arrow
inline const QColor kLeave(196, 72, 60);      // the exit arrow
inline const QColor kWhite(255, 255, 255);

// Liberation Sans (metric-compatible with Arial) at a pixel size, so pictures do not depend
// on the screen's resolution.
inline QFont Font(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace orvane::artwork::style
