#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

namespace orvane {

// A dialog background picture: loaded once, when the owner is constructed, and drawn at the
// client area's origin, unscaled, with nothing behind it.
//
// The copy progress dialog holds one and draws it first thing in its paintEvent:
//
//     void CopyProgressDialog::paintEvent(QPaintEvent*) {
//         QPainter painter(this);
//         background.Paint(painter);   // false: no picture, the dialog colour stays
//         ...
//     }
//
// Where the picture covers the client area, nothing else shows (the picture is opaque); where
// the client area is larger than the picture, the strip beyond it keeps the dialog colour
// that Qt paints behind a window (leaving it unpainted would show stale pixels). Child widgets
// draw their usual backgrounds over the picture.
class PictureBackground {
public:
    // The copy progress dialog's picture (426 x 361, 24-bit) from the program's resources.
    static constexpr const char* kCopyDialogPicture = ":/raid/bitmap152.bmp";

    // Loads the picture at its natural size; a missing or unreadable file leaves it empty.
    explicit PictureBackground(const QString& path = QString::fromLatin1(kCopyDialogPicture));

    bool IsLoaded() const { return !picture.isNull(); }
    QSize PictureSize() const { return picture.isNull() ? QSize() : picture.size(); }

    // Draws the whole picture with its top-left corner at the painter's origin. Returns false
    // and draws nothing when no picture was loaded, so the caller keeps its default background.
    bool Paint(QPainter& painter) const;

private:
    QPixmap picture;
};

} // namespace orvane
