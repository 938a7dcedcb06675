#pragma once

#include <QColor>
#include <QGroupBox>
#include <QString>

namespace orvane {

// A group box drawn as a thin frame with rounded corners (corner radius 5 pixels) and its
// caption set into the frame's top line, in its own colour and font.
//
// The caption is the box's title with one blank on each side, read once, at the first paint;
// a later change of the title does not show. Colours are read from the palette when the box
// is constructed and do not follow later palette changes: frame in ButtonShadow, caption
// background in DialogFace, caption text in WindowText. The inside of the box is not painted,
// so the dialog's background shows through. The caption font is the box's font, made bold or
// normal by SetCaptionBold.
//
// In a .ui file, promote the QGroupBox to orvane::CXPGroupBox, header "widgets/CXPGroupBox.h".
class CXPGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit CXPGroupBox(QWidget* parent = nullptr);
    explicit CXPGroupBox(const QString& title, QWidget* parent = nullptr);

    // Both setters repaint the box and the parent's area under it before returning and return
    // the box, so that calls can be chained.
    virtual CXPGroupBox& SetCaptionColor(const QColor& colour);
    virtual CXPGroupBox& SetCaptionBold(bool bold);

    QColor CaptionColor() const { return captionColour; }
    QColor BorderColor() const { return borderColour; }
    QColor BackColor() const { return backColour; }
    // The caption as drawn (empty before the first paint).
    QString Caption() const { return caption; }
    // The font the caption is drawn in.
    QFont CaptionFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RedrawNow();

    QString caption;
    QColor borderColour;
    QColor backColour;
    QColor captionColour;
    int captionWeight = -1; // QFont::Weight set by SetCaptionBold; -1: the box font's own
};

} // namespace orvane
