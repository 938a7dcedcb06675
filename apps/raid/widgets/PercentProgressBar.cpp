/*
 * Implements the self-painting percentage bar: setters store the range, position, colours and
 * text, and paintEvent renders them. Range, colour and label setters schedule a repaint with
 * update(). SetPos repaints synchronously, and only when FilledExtent gives a different pixel
 * length than lastExtent. Resizing and toggling the border reset lastExtent to -1, so the next
 * SetPos always repaints. Painting draws the optional frame directly, then renders ClientRect
 * through an off-screen pixmap via PaintBar, which fills the two parts and draws the text twice,
 * once clipped to each part.
 */
#include "PercentProgressBar.h"

#include "ProgressBarLayout.h"
#include "SystemColors.h"

#include <QPainter>
#include <QPixmap>
#include <QThread>

namespace orvane {

PercentProgressBar::PercentProgressBar(QWidget* parent) : QWidget(parent) {
    // Fixed vertically, so the bar keeps the height from sizeHint and stretches only across.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::uint32_t PercentProgressBar::PackRange(int low, int high) {
    // Each bound is masked to 16 bits, so an int outside that range loses its high bits: lower -1
    // packs as 0xffff, and (0, 100) packs as 0x00640000.
    return (static_cast<std::uint32_t>(low) & 0xffffu) |
           ((static_cast<std::uint32_t>(high) & 0xffffu) << 16);
}

std::uint32_t PercentProgressBar::SetRange(std::uint16_t newLower, std::uint16_t newUpper) {
    return SetRange32(newLower, newUpper);
}

std::uint32_t PercentProgressBar::SetRange32(int newLower, int newUpper) {
    // The previous range is packed before the fields change; the new bounds are stored unchecked,
    // and lower >= upper makes paintEvent draw only the frame.
    const std::uint32_t previous = PackRange(lower, upper);
    lower = newLower;
    upper = newUpper;
    update();
    return previous;
}

int PercentProgressBar::GetRange(bool wantLower, Range* range) const {
    if (range != nullptr) {
        range->low = lower;
        range->high = upper;
    }
    return wantLower ? lower : upper;
}

int PercentProgressBar::SetPos(int newPosition) {
    // Checked only in debug builds; repaint paints synchronously on the calling thread.
    Q_ASSERT(QThread::currentThread() == thread());
    const int previous = position;
    position = newPosition;
    // Compared in pixels, not positions: with range 0..1000 on a 200-pixel client, positions 500
    // and 504 both give 100, so the second causes no repaint.
    const int extent = FilledExtent(position, lower, upper, ClientRect().width());
    if (extent != lastExtent) {
        lastExtent = extent;
        repaint();
    }
    return previous;
}

int PercentProgressBar::DeltaPos(int delta) {
    return SetPos(position + delta);
}

int PercentProgressBar::SetStep(int newStep) {
    const int previous = step;
    step = newStep;
    return previous;
}

int PercentProgressBar::StepIt() {
    return SetPos(position + step);
}

QColor PercentProgressBar::SetBarColor(const QColor& colour) {
    const QColor previous = barColour;
    barColour = colour;
    update();
    return previous;
}

QColor PercentProgressBar::SetBkColor(const QColor& colour) {
    const QColor previous = backColour;
    backColour = colour;
    update();
    return previous;
}

QColor PercentProgressBar::SetLabelColor(const QColor& colour) {
    const QColor previous = labelColour;
    labelColour = colour;
    update();
    return previous;
}

void PercentProgressBar::ShowLabel(bool show) {
    if (show != showText) {
        showText = show;
        update();
    }
}

void PercentProgressBar::SetLabelText(const QString& text) {
    if (text != label) {
        label = text;
        update();
    }
}

void PercentProgressBar::SetBordered(bool on) {
    if (on != bordered) {
        bordered = on;
        // The frame changes the client width and so the extent scale, so the next SetPos must
        // repaint.
        lastExtent = -1;
        update();
    }
}

QRect PercentProgressBar::ClientRect() const {
    // The frame takes one pixel on each side.
    return bordered ? rect().adjusted(1, 1, -1, -1) : rect();
}

QSize PercentProgressBar::sizeHint() const {
    const QWidget* owner = parentWidget();
    const QFontMetrics metrics(owner != nullptr ? owner->font() : font());
    // 200 wide by one line of the parent's font, plus two pixels when framed.
    return QSize(200, metrics.height() + (bordered ? 2 : 0));
}

void PercentProgressBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The extent scales with the width, so the cached value no longer matches.
    lastExtent = -1;
}

void PercentProgressBar::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    if (bordered) {
        screen.setPen(SystemColorOf(SystemColor::WindowText, palette()));
        // Shrunk by one because a one-pixel outline extends one pixel past the rectangle's right
        // and bottom edges.
        screen.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (lower >= upper) {
        return; // an empty or inverted range draws nothing at all
    }
    // Everything is drawn off screen and copied in one step, so the bar never flickers.
    const QRect client = ClientRect();
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels so the bar stays sharp on high-density screens; the translation below
    // lets PaintBar draw in widget coordinates.
    QPixmap surface(client.size() * ratio);
    surface.setDevicePixelRatio(ratio);
    {
        // Scoped so this painter ends before the pixmap is copied to the screen.
        QPainter painter(&surface);
        painter.translate(-client.topLeft());
        PaintBar(painter);
    }
    screen.drawPixmap(client.topLeft(), surface);
}

void PercentProgressBar::PaintBar(QPainter& painter) const {
    const QRect client = ClientRect();
    const QColor bar =
        barColour.isValid() ? barColour : SystemColorOf(SystemColor::Highlight, palette());
    const QColor back =
        backColour.isValid() ? backColour : SystemColorOf(SystemColor::WindowBack, palette());
    const ProgressBarLayout layout = ComputeProgressBarLayout(client, position, lower, upper);
    painter.fillRect(layout.filled, bar);
    painter.fillRect(layout.empty, back);
    if (!showText) {
        return;
    }
    const QWidget* owner = parentWidget();
    painter.setFont(owner != nullptr ? owner->font() : font());
    const QString text = label.isEmpty() ? PercentText(position, lower, upper) : label;
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // The text is drawn twice over the whole client rectangle with different clips, so it stays
    // centred in one place and changes colour exactly at the split.
    painter.setClipRect(layout.filled);
    // By default, text over the filled part takes the empty part's colour, and text over the empty
    // part takes the bar's colour.
    painter.setPen(labelColour.isValid() ? labelColour : back);
    painter.drawText(client, flags, text);
    painter.setClipRect(layout.empty);
    painter.setPen(labelColour.isValid() ? labelColour : bar);
    painter.drawText(client, flags, text);
}

} // namespace orvane
