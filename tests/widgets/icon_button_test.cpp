// The icon button as a widget: setter statuses, hover, pressing, the disabled look, focus.

#include "WidgetTesting.h"
#include "widgets/ColorShade.h"
#include "widgets/IconButton.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::AllPixelsAre;
using test::AnyPixelIs;
using test::Grab;
using test::Pixel;

// Green differs from the default caption colour, so finding it in a grab shows that the hover text
// colour was used.
constexpr QColor kGreen(0, 128, 0);

// Light, Dark and Face read the Active group explicitly, so the expected border and face colours
// do not depend on the window's current state.
QColor Light(const QWidget& w) {
    return test::Rgb(w.palette().color(QPalette::Active, QPalette::Light));
}
QColor Dark(const QWidget& w) {
    return test::Rgb(w.palette().color(QPalette::Active, QPalette::Dark));
}
QColor Face(const QWidget& w) {
    return test::Rgb(w.palette().color(QPalette::Active, QPalette::Button));
}

// Sends a mouse move over the button at pos with the given buttons held.
void MoveMouse(IconButton& button, QPoint pos, Qt::MouseButtons held) {
    // The event is built and sent directly, not through the real cursor. The button sees exactly
    // the held buttons given; Qt::NoButton is the button argument because a move triggers none.
    QMouseEvent move(QEvent::MouseMove, QPointF(pos), button.mapToGlobal(QPointF(pos)),
                     Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
}

// A window with the button between two line edits, shown and active.
struct ButtonWindow {
    // The line edits and the button are children of window, which deletes them; the members are
    // non-owning pointers.
    QWidget window;
    QLineEdit* before;
    IconButton* button;
    QLineEdit* after;

    // The fixed size of 90 x 30 is what the pixel rectangles in the tests assume: the right column
    // is 89 and the bottom row is 29.
    explicit ButtonWindow(const QString& caption = QStringLiteral("&Start")) {
        auto* layout = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        button = new IconButton(caption, &window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(button);
        layout->addWidget(after);
        button->setFixedSize(90, 30);
        window.show();
        window.activateWindow();
        // The window must be active, or setFocus and the focus checks in the tests would not take
        // effect.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

// Each setter is called while the array is built, in order, and its status is kept. The checks
// after the loop then show that none of the rejected calls changed the colour or the placement.
TEST(IconButton, SettersAnswerWithTheirStatusAndChangeNothingOnError) {
    IconButton button(QStringLiteral("E&xit"));
    button.SetStateColor(IconButton::HoverBack, QColor(212, 208, 200), false);

    struct Case {
        const char* what;
        int status;
        int expected;
    };
    // Slot 9 with shade 300 is wrong in both arguments. kBadSlot shows that the slot is checked
    // first.
    const Case cases[] = {
        {"colour in slot 6", button.SetStateColor(6, Qt::red, true), IconButton::kBadSlot},
        {"colour in slot -1", button.SetStateColor(-1, Qt::red, true), IconButton::kBadSlot},
        {"shift slot 6", button.ShiftStateColor(6, 10, true), IconButton::kBadSlot},
        {"slot checked before shade", button.ShiftStateColor(9, 300, true), IconButton::kBadSlot},
        {"shade 256", button.ShiftStateColor(IconButton::HoverBack, 256, true),
         IconButton::kBadShade},
        {"shade -256", button.ShiftStateColor(IconButton::HoverBack, -256, true),
         IconButton::kBadShade},
        {"placement 4", button.SetIconPlacement(4, true), IconButton::kBadPlacement},
        {"placement -1", button.SetIconPlacement(-1, true), IconButton::kBadPlacement},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, c.expected) << c.what;
    }
    // The earlier shifts of ±256 and the colours for bad slots were rejected, so HoverBack keeps
    // the value set above.
    EXPECT_EQ(button.StateColor(IconButton::HoverBack), QColor(212, 208, 200));
    EXPECT_EQ(button.Placement(), IconPlacement::IconLeft);

    // Placement 3 is accepted and maps to TopLeft; IconLeft is the default checked just above.
    EXPECT_EQ(button.SetIconPlacement(3, false), IconButton::kOk);
    EXPECT_EQ(button.Placement(), IconPlacement::TopLeft);
    EXPECT_EQ(button.ShiftStateColor(IconButton::HoverBack, 30, true), IconButton::kOk);
    // Shifting (212, 208, 200) by 30 gives (242, 238, 230): each channel rises by 30 and none
    // reaches 255.
    EXPECT_EQ(button.StateColor(IconButton::HoverBack), QColor(242, 238, 230));
    EXPECT_EQ(button.SetStateColor(IconButton::HoverText, kGreen, true), IconButton::kOk);
    EXPECT_EQ(button.StateColor(IconButton::HoverText), kGreen);
}

TEST(IconButton, SlotsDefaultToTheButtonColoursAndResetWhenTheSystemColoursChange) {
    QWidget dialog;
    // The button is allocated with new and owned by dialog. It therefore takes part in the palette
    // change propagated through the widget tree.
    IconButton& button = *new IconButton(QStringLiteral("&Start"), &dialog);
    EXPECT_EQ(button.StateColor(IconButton::NormalBack), Face(button));
    EXPECT_EQ(button.StateColor(IconButton::FocusText),
              button.palette().color(QPalette::Active, QPalette::ButtonText));
    button.ShiftStateColor(IconButton::HoverBack, 30, false);
    button.SetStateColor(IconButton::HoverText, kGreen, false);

    // The application palette is saved and restored at the end. The checks use EXPECT and not
    // ASSERT, so the restore still runs when one fails.
    const QPalette saved = QApplication::palette();
    QPalette changed = saved;
    changed.setColor(QPalette::Button, QColor(200, 190, 180));
    QApplication::setPalette(changed);
    QCoreApplication::processEvents(); // the widgets take the new palette
    // After the change, HoverBack equals the new button face itself and not the face plus 30. The
    // earlier shift and green text are both discarded.
    EXPECT_EQ(button.StateColor(IconButton::HoverBack), QColor(200, 190, 180));
    EXPECT_EQ(button.StateColor(IconButton::HoverText),
              button.palette().color(QPalette::Active, QPalette::ButtonText));
    QApplication::setPalette(saved);
    QCoreApplication::processEvents();
}

TEST(IconButton, LoadsIconsAndTellsAnUnreadableOneFromAMissingOne) {
    IconButton button(QStringLiteral("&Start"));
    // The first argument fills the hover icon and the second the normal one. 0 leaves the normal
    // slot empty.
    EXPECT_EQ(button.SetIcons(143, 0), IconButton::kOk);
    EXPECT_TRUE(button.HasHoverIcon());
    EXPECT_FALSE(button.HasNormalIcon());

    // A missing resource leaves its slot empty without a status.
    EXPECT_EQ(button.SetIcons(9999, 0), IconButton::kOk);
    EXPECT_FALSE(button.HasHoverIcon());
    EXPECT_EQ(button.SetIcons(143, 144), IconButton::kOk);
    EXPECT_TRUE(button.HasHoverIcon());
    EXPECT_TRUE(button.HasNormalIcon());

    // An icon that exists but cannot be decoded releases both.
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A real PNG signature followed by junk: the file exists but cannot be decoded, which is the
    // unreadable case and not the missing one.
    file.write("\x89PNG\r\n\x1a\n not really");
    file.close();
    // The hover icon is a valid resource, yet it is released as well: one unreadable file empties
    // both slots.
    EXPECT_EQ(button.SetIconFiles(IconButton::IconResourcePath(143), broken),
              IconButton::kIconUnreadable);
    EXPECT_FALSE(button.HasHoverIcon());
    EXPECT_FALSE(button.HasNormalIcon());
}

TEST(IconButton, ShowsNoBorderUntilHoveredThenARaisedOneInTheHoverColours) {
    ButtonWindow w;
    IconButton& button = *w.button;
    button.ShiftStateColor(IconButton::HoverBack, 30, true);
    button.SetStateColor(IconButton::HoverText, kGreen, true);
    // The inside rectangle leaves out the one-pixel edge where a border would be drawn.
    const QRect inside(1, 1, 88, 28);

    QImage normal = Grab(button);
    // Top row and right column are the plain face colour, so no border is drawn before a hover.
    EXPECT_TRUE(AllPixelsAre(normal, QRect(0, 0, 90, 1), Face(button)));
    EXPECT_TRUE(AllPixelsAre(normal, QRect(89, 0, 1, 30), Face(button)));
    EXPECT_TRUE(AnyPixelIs(normal, inside, button.StateColor(IconButton::NormalText)));
    EXPECT_FALSE(AnyPixelIs(normal, inside, kGreen));

    MoveMouse(button, QPoint(40, 15), Qt::NoButton);
    ASSERT_TRUE(button.IsHovered());
    const QImage hovered = Grab(button);
    // Top is 89 wide and left 29 high because the corner pixels (89, 0) and (0, 29) belong to the
    // dark right and bottom edges. Those run the full 90 and 30.
    EXPECT_TRUE(AllPixelsAre(hovered, QRect(0, 0, 89, 1), Light(button))); // top
    EXPECT_TRUE(AllPixelsAre(hovered, QRect(0, 0, 1, 29), Light(button))); // left
    EXPECT_TRUE(AllPixelsAre(hovered, QRect(0, 29, 90, 1), Dark(button))); // bottom
    EXPECT_TRUE(AllPixelsAre(hovered, QRect(89, 0, 1, 30), Dark(button))); // right
    // Pixel (2, 2) lies just inside the border and shows the hover background, which is the face
    // shaded by 30.
    EXPECT_EQ(Pixel(hovered, 2, 2), ShadeColor(Face(button), 30));
    EXPECT_TRUE(AnyPixelIs(hovered, inside, kGreen));

    // Leaving ends the hover.
    QEvent leave(QEvent::Leave);
    // Leave is sent directly. The grab after it must equal the first one pixel for pixel, so the
    // hover leaves no trace.
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(Grab(button), normal);
}

// The std::function lets each case act on its own fresh ButtonWindow, built at the top of each
// loop pass.
TEST(IconButton, TheHoverEndsWhenTheFocusLeavesOrAModalWindowOpens) {
    struct Case {
        const char* what;
        bool buttonFocused;
        std::function<void(ButtonWindow&)> act;
    };
    const Case cases[] = {
        {"focus moves on", true, [](ButtonWindow& w) { w.after->setFocus(); }},
        {"a modal window opens", false,
         [](ButtonWindow& w) {
             // The dialog is a child of the window and is deleted with it at the end of the pass.
             // processEvents delivers the activation change before the hover is checked.
             auto* modal = new QDialog(&w.window);
             modal->setModal(true);
             modal->show();
             QCoreApplication::processEvents();
         }},
    };
    for (const Case& c : cases) {
        ButtonWindow w;
        (c.buttonFocused ? static_cast<QWidget*>(w.button) : w.before)->setFocus();
        MoveMouse(*w.button, QPoint(10, 10), Qt::NoButton);
        ASSERT_TRUE(w.button->IsHovered()) << c.what;
        c.act(w);
        EXPECT_FALSE(w.button->IsHovered()) << c.what;
        // A face-coloured top row means the raised hover border is gone again.
        EXPECT_TRUE(AllPixelsAre(Grab(*w.button), QRect(0, 0, 90, 1), Face(*w.button))) << c.what;
    }
}

TEST(IconButton, AFocusedButtonLooksLikeAnUnfocusedOneWithDefaultColours) {
    ButtonWindow w;
    w.before->setFocus();
    const QImage unfocused = Grab(*w.button);
    w.button->setFocus();
    ASSERT_TRUE(w.button->hasFocus());
    // With default colours the focused and unfocused grabs must be identical, so no focus marker
    // is drawn.
    EXPECT_EQ(Grab(*w.button), unfocused);
}

TEST(IconButton, DraggingOntoTheButtonWithTheLeftButtonHeldDoesNotLightIt) {
    ButtonWindow w;
    // The first move arrives with the left button held and must not light the button. The second,
    // with nothing held, shows that the hover was not blocked for good.
    MoveMouse(*w.button, QPoint(40, 15), Qt::LeftButton);
    EXPECT_FALSE(w.button->IsHovered());
    MoveMouse(*w.button, QPoint(41, 15), Qt::NoButton);
    EXPECT_TRUE(w.button->IsHovered());
}

TEST(IconButton, PressingSinksTheBorderAndShiftsIconAndCaption) {
    // An empty caption centres the icon: (90 - 32) / 2 = 29 across.
    ButtonWindow w{QString()};
    IconButton& button = *w.button;
    ASSERT_EQ(button.SetIcons(143, 0), IconButton::kOk);
    MoveMouse(button, QPoint(40, 15), Qt::NoButton);
    const QImage hovered = Grab(button);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
    ASSERT_TRUE(button.isDown());
    const QImage pressed = Grab(button);
    // Pressing swaps the border: dark on top, light on the right, the opposite of the hover look.
    EXPECT_TRUE(AllPixelsAre(pressed, QRect(0, 0, 89, 1), Dark(button)));
    EXPECT_TRUE(AllPixelsAre(pressed, QRect(89, 0, 1, 30), Light(button)));
    // The icon (centred: no caption) moved one pixel right and down.
    const QRect icon(29, 0, 32, 30);
    // The loops skip two pixels at each edge. x runs 31..58, so x + 1 reaches 59, and y runs
    // 2..27, so y + 1 reaches 28. Every compared pixel stays inside the icon and off the border
    // rows.
    for (int y = icon.top() + 2; y < icon.bottom() - 1; ++y) {
        for (int x = icon.left() + 2; x < icon.right() - 1; ++x) {
            ASSERT_EQ(pressed.pixel(x + 1, y + 1), hovered.pixel(x, y)) << x << "," << y;
        }
    }

    // Dragged off: no hover and not down, so no border and the normal colours.
    MoveMouse(button, QPoint(200, 15), Qt::LeftButton);
    EXPECT_FALSE(button.IsHovered());
    EXPECT_FALSE(button.isDown());
    EXPECT_TRUE(AllPixelsAre(Grab(button), QRect(0, 0, 90, 1), Face(button)));
    // Dragged back: the pressed look again, though the hover stays off.
    MoveMouse(button, QPoint(40, 15), Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    EXPECT_FALSE(button.IsHovered());
    EXPECT_EQ(Grab(button), pressed);
    // Releasing completes the press, so the button does not stay down while the window is
    // destroyed.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(40, 15));
}

TEST(IconButton, DisabledShowsAnEmbossedIconAndCaption) {
    ButtonWindow w;
    IconButton& button = *w.button;
    button.setFixedSize(120, 40);
    ASSERT_EQ(button.SetIcons(143, 0), IconButton::kOk);
    ASSERT_EQ(button.SetIconPlacement(static_cast<int>(IconPlacement::IconRight), true),
              IconButton::kOk);
    button.setEnabled(false);
    const QImage image = Grab(button);

    // Icon at x = 120 - 3 - 32 = 85, y = (40 - 32) / 2 = 4: only the face, the light and the
    // shadow colour, and both of the latter.
    const QRect icon(85, 4, 33, 33);
    QSet<QRgb> colours;
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    // The set comparison demands exactly these three colours: no icon colour survives, and both
    // light and shadow appear.
    EXPECT_EQ(colours, (QSet<QRgb>{Face(button).rgb(), Light(button).rgb(), Dark(button).rgb()}));

    // The caption: light copy one pixel right and down, shadow copy on top, no caption colour.
    const QRect caption(3, 0, 120 - 6 - 32, 40);
    EXPECT_TRUE(AnyPixelIs(image, caption, Dark(button)));
    EXPECT_TRUE(AnyPixelIs(image, caption, Light(button)));
    EXPECT_FALSE(AnyPixelIs(image, caption, button.StateColor(IconButton::NormalText)));

    // It does not react to the mouse.
    QTest::mouseMove(&button, QPoint(20, 20));
    EXPECT_FALSE(button.IsHovered());
}

TEST(IconButton, DisablingMovesTheFocusToTheNextTabStopWhoeverHadIt) {
    ButtonWindow w;
    w.before->setFocus();
    ASSERT_TRUE(w.before->hasFocus());
    // The focus was on before and not on the button, yet disabling the button still moves it to
    // after.
    w.button->setEnabled(false);
    EXPECT_TRUE(w.after->hasFocus());

    // The next tab stop wraps round the window.
    w.button->setEnabled(true);
    // With after disabled, the next tab stop after the button wraps round to before. Disabling
    // also clears the hover set just above.
    w.after->setEnabled(false);
    w.before->setFocus();
    MoveMouse(*w.button, QPoint(10, 10), Qt::NoButton);
    ASSERT_TRUE(w.button->IsHovered());
    w.button->setEnabled(false);
    EXPECT_TRUE(w.before->hasFocus());
    EXPECT_FALSE(w.button->IsHovered());
}

TEST(IconButton, AClickTakesTheFocusAndADoubleClickIsTwoClicks) {
    ButtonWindow w;
    w.before->setFocus();
    QSignalSpy clicks(w.button, &QAbstractButton::clicked);
    bool focusedWhenClicked = false;
    QObject::connect(w.button, &QAbstractButton::clicked,
                     [&] { focusedWhenClicked = w.button->hasFocus(); });
    // With TabFocus a click gives no focus through Qt's focus policy. A focused button inside the
    // clicked handler shows that the button takes the focus itself.
    w.button->setFocusPolicy(Qt::TabFocus); // a press alone would not move the focus
    QTest::mouseClick(w.button, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(focusedWhenClicked);

    // A double-click arrives as press, release, press, double-click, release.
    const QPoint at(20, 10);
    QTest::mousePress(w.button, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(w.button, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mousePress(w.button, Qt::LeftButton, Qt::NoModifier, at);
    // The double-click event is sent by hand between the second press and its release, in the
    // order a platform delivers them. Three clicks in all means the earlier one plus two here; the
    // double-click adds none.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(at),
                            w.button->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(w.button, &doubleClick);
    QTest::mouseRelease(w.button, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks.count(), 3);
}

} // namespace
} // namespace orvane
