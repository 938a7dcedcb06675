/*
 * Implements a flat button that paints itself. Setters only store icons, colours and placement,
 * then schedule repaints. paintEvent takes a DrawState snapshot, asks ComputeIconButtonLayout for
 * the icon position and caption rectangle, and calls the virtual paint steps in turn. Unset colour
 * slots resolve to system colours through the palette at each paint, and an application-wide event
 * filter drops every stored colour when the application palette changes. Hover is a single flag
 * kept by the enter, leave, move, focus, enable and window-blocked handlers, with a repaint only
 * when the flag flips.
 */
#include "IconButton.h"

#include "ColorShade.h"
#include "Emboss.h"
#include "SystemColors.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace orvane {

namespace {

// An icon file at its natural size. Empty when the file does not exist; nullopt when it exists
// but cannot be decoded.
std::optional<QImage> LoadIcon(const QString& path) {
    // A missing or empty path gives a null image, not nullopt, so it is not an error; only a file
    // that exists yet fails to decode is.
    if (path.isEmpty() || !QFile::exists(path)) {
        return QImage();
    }
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    // Both icon slots hold premultiplied images, whatever format the file decodes to.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QSize NaturalSize(const QImage& image) {
    // deviceIndependentSize divides by the image's device pixel ratio, so a high-density icon is
    // laid out at its logical size.
    return image.isNull() ? QSize() : image.deviceIndependentSize().toSize();
}

bool IsBackSlot(int slot) {
    // Even slots (HoverBack, NormalBack, FocusBack) are backgrounds and odd slots are captions,
    // which decides each slot's system default.
    return slot % 2 == 0;
}

} // namespace

IconButton::IconButton(QWidget* parent) : QPushButton(parent) {
    Init();
}

IconButton::IconButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    Init();
}

void IconButton::Init() {
    setMouseTracking(true);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The filter on the application object lets eventFilter see ApplicationPaletteChange,
        // which is not delivered to the button itself.
        app->installEventFilter(this);
    }
    // The button takes the focus before the dialog's own clicked() receivers run, since this
    // connection is made first.
    connect(this, &QAbstractButton::clicked, this, [this] { setFocus(Qt::MouseFocusReason); });
}

QString IconButton::IconResourcePath(int iconId) {
    return QStringLiteral(":/raid/icon%1.png").arg(iconId);
}

int IconButton::SetIcons(int hoverIconId, int normalIconId) {
    return SetIconFiles(IconResourcePath(hoverIconId),
                        normalIconId == 0 ? QString() : IconResourcePath(normalIconId));
}

int IconButton::SetIconFiles(const QString& hoverPath, const QString& normalPath) {
    // Both slots are cleared first, so a decoding failure leaves both empty rather than keeping
    // old icons.
    hoverIcon = QImage();
    normalIcon = QImage();
    const std::optional<QImage> hoverImage = LoadIcon(hoverPath);
    const std::optional<QImage> normalImage = LoadIcon(normalPath);
    // Both files are read before either slot is filled, so one unreadable icon stores neither.
    if (!hoverImage || !normalImage) {
        return kIconUnreadable;
    }
    hoverIcon = *hoverImage;
    normalIcon = *normalImage;
    // updateGeometry is needed because sizeHint depends on the icon sizes.
    updateGeometry();
    update();
    return kOk;
}

int IconButton::SetStateColor(int slot, const QColor& colour, bool repaint) {
    if (slot < 0 || slot >= kColorSlots) {
        return kBadSlot;
    }
    colors[static_cast<std::size_t>(slot)] = colour;
    if (repaint) {
        update();
    }
    return kOk;
}

int IconButton::ShiftStateColor(int slot, int shade, bool repaint) {
    if (slot < 0 || slot >= kColorSlots) {
        return kBadSlot;
    }
    if (shade < -255 || shade > 255) {
        return kBadShade;
    }
    // The shade applies to the colour in use now, which may be the system default, and the result
    // is stored as a set colour; a palette change later drops it through ResetColors.
    colors[static_cast<std::size_t>(slot)] = ShadeColor(StateColor(slot), shade);
    if (repaint) {
        update();
    }
    return kOk;
}

int IconButton::SetIconPlacement(int newPlacement, bool repaint) {
    // The upper bound is the last IconPlacement value, TopLeft.
    if (newPlacement < 0 || newPlacement > static_cast<int>(IconPlacement::TopLeft)) {
        return kBadPlacement;
    }
    placement = static_cast<IconPlacement>(newPlacement);
    if (repaint) {
        update();
    }
    return kOk;
}

QColor IconButton::StateColor(int slot) const {
    if (slot < 0 || slot >= kColorSlots) {
        return QColor();
    }
    const std::optional<QColor>& colour = colors[static_cast<std::size_t>(slot)];
    if (colour) {
        return *colour;
    }
    // An unset slot reads the current palette on every call, so system colour changes show without
    // storing anything.
    return SystemColorOf(IsBackSlot(slot) ? SystemColor::ButtonFace : SystemColor::ButtonText,
                         palette());
}

QSize IconButton::sizeHint() const {
    const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
    // With a text of 60 x 15, a 32 x 32 icon and margins of 3: IconAbove gives 60 + 6 = 66 by 15 +
    // 32 + 6 = 53; any other placement gives 60 + 32 + 12 = 104 by 32 + 6 = 38.
    const QSize icon = NaturalSize(hoverIcon).expandedTo(NaturalSize(normalIcon));
    const int margin = 2 * imageMargin.x();
    if (placement == IconPlacement::IconAbove) {
        return QSize(std::max(text.width(), icon.width()) + margin,
                     text.height() + icon.height() + 2 * imageMargin.y());
    }
    return QSize(text.width() + icon.width() + 2 * margin,
                 std::max(text.height(), icon.height()) + 2 * imageMargin.y());
}

const QImage& IconButton::ChosenIcon(const DrawState& state) const {
    // The hover icon serves hovered and pressed states, and every state when no normal icon is
    // loaded.
    if (state.hover || state.pressed || normalIcon.isNull()) {
        return hoverIcon;
    }
    return normalIcon;
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // One snapshot of the state, so every paint step of this repaint sees the same flags.
    const DrawState state{hover, isDown(), hasFocus(), !isEnabled()};
    const QRect item = rect();

    PaintBackground(painter, item, state);

    const QString caption = text();
    // Without a hover icon nothing is drawn, even when a normal icon is loaded.
    const QImage& icon = hoverIcon.isNull() ? hoverIcon : ChosenIcon(state);
    const IconButtonLayout layout =
        ComputeIconButtonLayout(item, NaturalSize(icon), !caption.isEmpty(), placement, imageMargin,
                                state.pressed, pressedOffset);
    if (!icon.isNull()) {
        painter.save();
        // The clip keeps an icon larger than the layout's room inside the button rectangle.
        painter.setClipRect(item);
        PaintIcon(painter, icon, layout.iconTopLeft, state);
        painter.restore();
    }
    if (!caption.isEmpty()) {
        PaintCaption(painter, layout.captionRect, caption, state);
    }
    // The frame goes over an icon that overhangs the button, so it is always whole.
    PaintBorder(painter, item, state);
    // The focus mark shows once the keyboard has moved the focus in this window, as Qt's own
    // buttons do; a click alone does not show it.
    if (state.focused && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        PaintFocusMark(painter, item);
    }
}

void IconButton::PaintFocusMark(QPainter& painter, const QRect& item) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor mark = palette().color(QPalette::Highlight);
    painter.setPen(QPen(mark, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by 2.5 so the 1.5-wide pen falls inside the one-pixel border lines.
    painter.drawRoundedRect(QRectF(item).adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
    painter.restore();
}

void IconButton::PaintBackground(QPainter& painter, const QRect& item, const DrawState& state) {
    // Background priority: hovered or pressed, then focused, then normal; the caption colour in
    // PaintCaption follows the same order.
    int slot = NormalBack;
    if (state.hover || state.pressed) {
        slot = HoverBack;
    } else if (state.focused) {
        slot = FocusBack;
    }
    painter.fillRect(item, StateColor(slot));
}

void IconButton::PaintBorder(QPainter& painter, const QRect& item, const DrawState& state) {
    // A button that is neither hovered nor pressed has no border at all.
    if (!state.pressed && !state.hover) {
        return;
    }
    const QColor light = SystemColorOf(SystemColor::ButtonHighlight, palette());
    const QColor shadow = SystemColorOf(SystemColor::ButtonShadow, palette());
    // Raised: lit top and left, shaded bottom and right. Sunken: the other way round.
    const QColor& topLeft = state.pressed ? shadow : light;
    const QColor& bottomRight = state.pressed ? light : shadow;
    const int l = item.left();
    const int t = item.top();
    const int w = item.width();
    const int h = item.height();
    // The top and left lines stop one pixel short, so the bottom and right lines own the top-right
    // and bottom-left corner pixels.
    painter.fillRect(QRect(l, t, w - 1, 1), topLeft);
    painter.fillRect(QRect(l, t, 1, h - 1), topLeft);
    painter.fillRect(QRect(l, t + h - 1, w, 1), bottomRight);
    painter.fillRect(QRect(l + w - 1, t, 1, h), bottomRight);
}

void IconButton::PaintIcon(QPainter& painter, const QImage& icon, const QPoint& topLeft,
                           const DrawState& state) {
    if (state.disabled) {
        // A disabled icon ignores the state colours and is embossed in the system highlight and
        // shadow colours.
        PaintEmbossed(painter, topLeft, icon,
                      SystemColorOf(SystemColor::ButtonHighlight, palette()),
                      SystemColorOf(SystemColor::ButtonShadow, palette()));
    } else {
        painter.drawImage(topLeft, icon);
    }
}

void IconButton::PaintCaption(QPainter& painter, const QRect& captionRect, const QString& caption,
                              const DrawState& state) {
    // Whether the mnemonic underline is drawn follows the style's hint for this widget.
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this)
                             ? Qt::TextShowMnemonic
                             : Qt::TextHideMnemonic;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap | mnemonic;
    painter.setFont(font());
    // The text block as word-wrapped, centred lines within the caption's width, centred in
    // the caption rectangle.
    const QRect measured = painter.fontMetrics().boundingRect(
        QRect(0, 0, std::max(captionRect.width(), 1), QWIDGETSIZE_MAX), flags, caption);
    const QRect block = CentreTextBlock(captionRect, measured.size());
    // TextDontClip lets a block taller than the caption rectangle still draw all its lines.
    const int drawFlags = flags | Qt::TextDontClip;
    // A disabled caption is engraved like the icon: the highlight copy one pixel right and down,
    // then the shadow copy in place over it.
    if (state.disabled) {
        painter.setPen(SystemColorOf(SystemColor::ButtonHighlight, palette()));
        painter.drawText(block.translated(1, 1), drawFlags, caption);
        painter.setPen(SystemColorOf(SystemColor::ButtonShadow, palette()));
        painter.drawText(block, drawFlags, caption);
        return;
    }
    int slot = NormalText;
    if (state.hover || state.pressed) {
        slot = HoverText;
    } else if (state.focused) {
        slot = FocusText;
    }
    painter.setPen(StateColor(slot));
    painter.drawText(block, drawFlags, caption);
}

void IconButton::TrackHover(bool pointerOver, Qt::MouseButtons buttons) {
    // Dragging onto the button with the left button held (from a press elsewhere) does not
    // light it.
    if ((buttons & Qt::LeftButton) && !hover) {
        // Once the button is lit, a held left button no longer blocks the rest of this step, so
        // dragging off during a press ends the hover below.
        return;
    }
    if (pointerOver) {
        if (!hover) {
            hover = true;
            update();
        }
    } else {
        EndHover();
    }
}

void IconButton::EndHover() {
    if (hover) {
        hover = false;
        update();
    }
}

void IconButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // A disabled button never lights on entry.
    if (isEnabled()) {
        TrackHover(true, QGuiApplication::mouseButtons());
    }
}

void IconButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    EndHover();
}

void IconButton::mouseMoveEvent(QMouseEvent* event) {
    QPushButton::mouseMoveEvent(event);
    // While a press holds the mouse, moves arrive here with the pointer outside the button.
    TrackHover(rect().contains(event->position().toPoint()), event->buttons());
}

void IconButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    EndHover();
}

void IconButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Only the change to disabled acts; re-enabling leaves focus and hover alone.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        MoveFocusOnDisable();
        EndHover();
    }
}

bool IconButton::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked) {
        EndHover(); // a modal window took over: the pointer no longer counts
    }
    return QPushButton::event(event);
}

bool IconButton::eventFilter(QObject* watched, QEvent* event) {
    // The application announces a change of the system colours to itself.
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        // Every stored colour is dropped, including those set by SetStateColor, so all slots
        // follow the new system colours.
        ResetColors();
    }
    return QPushButton::eventFilter(watched, event);
}

void IconButton::MoveFocusOnDisable() {
    QWidget* top = window();
    // The walk follows the focus chain from the next widget until it gets back to this button or
    // reaches the end, and takes the first widget inside this window that is enabled, visible in
    // it and accepts tab focus.
    for (QWidget* next = nextInFocusChain(); next != nullptr && next != this;
         next = next->nextInFocusChain()) {
        if (next != top && top->isAncestorOf(next) && next->isEnabled() && next->isVisibleTo(top) &&
            (next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (QWidget* parent = parentWidget()) {
        // With no suitable tab stop, the focus goes to the parent widget, if there is one.
        parent->setFocus(Qt::OtherFocusReason);
    }
}

void IconButton::ResetColors() {
    // Every slot returns to its system default, and the button repaints.
    colors.fill(std::nullopt);
    update();
}

} // namespace orvane
