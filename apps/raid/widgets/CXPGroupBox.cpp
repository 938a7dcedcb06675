/*
 * Paints a group box itself: a rounded frame with the caption set over its top line. The
 * constructor takes the three colours from the palette through SystemColorOf. The setters change
 * the caption's colour or weight and repaint at once. paintEvent builds the caption from the title
 * at the first paint, measures it in CaptionFont, and lets ComputeGroupBoxLayout place the frame
 * and caption rectangles.
 */
#include "CXPGroupBox.h"

#include "GroupBoxLayout.h"
#include "SystemColors.h"

#include <QPainter>

namespace orvane {

// Without a title the caption stays empty, and the frame is drawn with no gap.
CXPGroupBox::CXPGroupBox(QWidget* parent) : CXPGroupBox(QString(), parent) {}

CXPGroupBox::CXPGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent), borderColour(SystemColorOf(SystemColor::ButtonShadow, palette())),
      backColour(SystemColorOf(SystemColor::DialogFace, palette())),
      captionColour(SystemColorOf(SystemColor::WindowText, palette())) {}

CXPGroupBox& CXPGroupBox::SetCaptionColor(const QColor& colour) {
    captionColour = colour;
    RedrawNow();
    return *this;
}

CXPGroupBox& CXPGroupBox::SetCaptionBold(bool bold) {
    // Once either setter runs, CaptionFont overrides the font's weight; before that, captionWeight
    // is -1 and the font's own weight is kept.
    captionWeight = bold ? QFont::Bold : QFont::Normal;
    RedrawNow();
    return *this;
}

QFont CXPGroupBox::CaptionFont() const {
    QFont captionFont = font();
    if (captionWeight >= 0) {
        captionFont.setWeight(static_cast<QFont::Weight>(captionWeight));
    }
    return captionFont;
}

void CXPGroupBox::RedrawNow() {
    repaint();
    // The parent is repainted under the box as well, because the box paints no background of its
    // own. geometry() is already in the parent's coordinates.
    if (QWidget* parent = parentWidget()) {
        parent->repaint(geometry());
    }
}

void CXPGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont captionFont = CaptionFont();
    painter.setFont(captionFont);
    // The caption is built only while it is empty, so an empty title is tried again at each paint
    // until a title appears.
    if (caption.isEmpty() && !title().isEmpty()) {
        caption = QLatin1Char(' ') + title() + QLatin1Char(' ');
    }
    const QFontMetrics metrics(captionFont, this);
    // An empty caption is passed to the layout as a zero size.
    const QSize captionSize = caption.isEmpty()
                                  ? QSize(0, 0)
                                  : QSize(metrics.horizontalAdvance(caption), metrics.height());
    const GroupBoxLayout layout = ComputeGroupBoxLayout(size(), captionSize);

    // The frame's straight lines lie on pixel centres, so they stay one crisp pixel wide
    // while the corners are smoothed.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(layout.frame).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (caption.isEmpty()) {
        return;
    }
    // The caption's background hides the frame's top line behind the caption.
    painter.setClipRect(layout.caption);
    // The clip rectangle keeps both the fill and the text inside the caption area, even with
    // TextDontClip. With TextShowMnemonic, an '&' in the title underlines the next letter instead
    // of being drawn.
    painter.fillRect(layout.caption, backColour);
    painter.setPen(captionColour);
    painter.drawText(layout.caption,
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip |
                         Qt::TextShowMnemonic,
                     caption);
}

} // namespace orvane
