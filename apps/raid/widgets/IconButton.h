#pragma once

#include "IconButtonLayout.h"

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <array>
#include <optional>

namespace orvane {

// A flat push button drawn by itself: an optional icon beside the caption, no border until the
// mouse is over it (raised) or it is pressed (sunken), its own background and caption colours
// for the hovered, focused and normal states, and an embossed icon and caption when disabled.
//
// Use it in place of a QPushButton (in a .ui file: promote the QPushButton to
// orvane::IconButton, header "widgets/IconButton.h"). The caption is the button's text; an
// ampersand marks the mnemonic as usual. The text is drawn in the button's font.
//
// Setters return a status: kOk, or the code saying why nothing was changed. With repaint set
// they schedule a repaint of the whole button.
//
// The keyboard focus shows as a frame in the highlight colour once the keyboard has moved
// the focus in the window.
//
// Hover: the button lights when the pointer moves onto it (not while the left mouse button is
// held from a press elsewhere) and goes dark when the pointer leaves, when the pointer is
// dragged off during a press, when the button loses the keyboard focus, when a modal window
// blocks its window, and when it is disabled. Disabling also moves the keyboard focus to the
// next tab stop of the window after this button (or to the parent when there is none),
// whichever control had it. A click gives the button the keyboard focus before the clicked()
// receivers of the dialog run. A double-click counts as a second click.
//
// All of it runs on the user-interface thread.
class IconButton : public QPushButton {
    Q_OBJECT
public:
    // Colour slots.
    enum ColorSlot {
        HoverBack = 0,  // background while hovered or pressed
        HoverText = 1,  // caption while hovered or pressed
        NormalBack = 2, // background otherwise
        NormalText = 3, // caption otherwise
        FocusBack = 4,  // background while focused, neither hovered nor pressed
        FocusText = 5,  // caption in that state
    };
    static constexpr int kColorSlots = 6;

    // Status codes of the setters.
    static constexpr int kOk = 0;
    static constexpr int kIconUnreadable = 1; // an icon file exists but cannot be decoded
    static constexpr int kBadSlot = 3;        // colour slot outside 0..5
    static constexpr int kBadPlacement = 4;   // placement outside 0..3
    static constexpr int kBadShade = 5;       // shade outside -255..255

    explicit IconButton(QWidget* parent = nullptr);
    explicit IconButton(const QString& text, QWidget* parent = nullptr);

    // The program's icon resource of an id: ":/raid/icon<id>.png".
    static QString IconResourcePath(int iconId);

    // Drops the icons held and loads the hover icon and, unless normalIconId is 0, the normal
    // icon from the program's icon resources, each at its natural size; then repaints. The
    // hover icon shows while hovered or pressed, and in every state when there is no normal
    // icon. An icon that does not exist leaves its slot empty without a status (the button
    // then draws its caption alone). kIconUnreadable when an icon exists but cannot be
    // decoded: both slots are then empty and nothing is repainted.
    int SetIcons(int hoverIconId, int normalIconId);
    // The same with file paths (or resource paths); an empty normal path means no normal icon.
    int SetIconFiles(const QString& hoverPath, const QString& normalPath);

    // Stores a colour in a slot. kBadSlot when slot is outside 0..5.
    int SetStateColor(int slot, const QColor& colour, bool repaint);
    // Brightens or darkens a slot's colour by one amount on every channel (ShadeColor).
    // kBadSlot when slot is outside 0..5, kBadShade when shade is outside -255..255.
    int ShiftStateColor(int slot, int shade, bool repaint);
    // Stores the icon placement (an IconPlacement value). kBadPlacement outside 0..3.
    int SetIconPlacement(int placement, bool repaint);

    // The colour a slot draws with now: the colour set, or the system default (ButtonFace for
    // backgrounds, ButtonText for captions). Invalid for a slot outside 0..5.
    QColor StateColor(int slot) const;
    IconPlacement Placement() const { return placement; }
    bool IsHovered() const { return hover; }
    bool HasHoverIcon() const { return !hoverIcon.isNull(); }
    bool HasNormalIcon() const { return !normalIcon.isNull(); }

    QSize sizeHint() const override;

protected:
    // What one drawing knows about the button's state.
    struct DrawState {
        bool hover = false;
        bool pressed = false;
        bool focused = false;
        bool disabled = false;
    };

    // The drawing steps, in the order paintEvent calls them (background, icon, caption,
    // border, focus mark); a derived class may replace any one. `item` is the whole button
    // rectangle.
    virtual void PaintBackground(QPainter& painter, const QRect& item, const DrawState& state);
    virtual void PaintBorder(QPainter& painter, const QRect& item, const DrawState& state);
    virtual void PaintIcon(QPainter& painter, const QImage& icon, const QPoint& topLeft,
                           const DrawState& state);
    virtual void PaintCaption(QPainter& painter, const QRect& captionRect, const QString& caption,
                              const DrawState& state);
    // The keyboard focus: a rounded frame in the highlight colour just inside the border.
    virtual void PaintFocusMark(QPainter& painter, const QRect& item);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    // One step of hover tracking: the pointer is over the button or not, with the mouse
    // buttons held as given.
    void TrackHover(bool pointerOver, Qt::MouseButtons buttons);
    void EndHover();
    void MoveFocusOnDisable();
    void ResetColors();
    // The icon to draw in this state, or a null image.
    const QImage& ChosenIcon(const DrawState& state) const;

    QImage hoverIcon;
    QImage normalIcon;
    std::array<std::optional<QColor>, kColorSlots> colors; // empty: the system default
    IconPlacement placement = IconPlacement::IconLeft;
    QPoint imageMargin{3, 3};
    QPoint pressedOffset{1, 1};
    bool hover = false;
};

} // namespace orvane
