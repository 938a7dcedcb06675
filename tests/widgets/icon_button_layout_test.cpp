// The icon button's geometry and colour shift, without drawing.

#include "WidgetTesting.h"
#include "widgets/ColorShade.h"
#include "widgets/IconButtonLayout.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct ShadeCase {
    QColor in;
    int shade;
    QColor out;
};

TEST(ShadeColor, MovesEveryChannelByTheAmountTheTightestAllows) {
    const ShadeCase cases[] = {
        {QColor(212, 208, 200), 30, QColor(242, 238, 230)},
        {QColor(236, 233, 216), 30, QColor(255, 252, 235)}, // red can take only 19
        {QColor(255, 255, 255), 30, QColor(255, 255, 255)},
        {QColor(10, 40, 20), -30, QColor(0, 30, 10)}, // red can lose only 10
        {QColor(100, 100, 100), -30, QColor(70, 70, 70)},
        {QColor(0, 128, 0), 0, QColor(0, 128, 0)},
        {QColor(0, 0, 0), 255, QColor(255, 255, 255)},
        {QColor(1, 2, 3), -255, QColor(0, 1, 2)},
    };
    for (const ShadeCase& c : cases) {
        EXPECT_EQ(ShadeColor(c.in, c.shade), c.out) << c.in.name().toStdString() << " " << c.shade;
    }
}

// Button 64 x 22 at the origin, margin (3, 3), pressed offset (1, 1).
struct PlacementCase {
    const char* what;
    IconPlacement placement;
    QSize icon;
    bool caption;
    bool pressed;
    QPoint iconAt;
    QRect captionRect;
};

TEST(IconButtonLayout, PlacesIconAndCaptionAsThePlacementSays) {
    const QRect item(0, 0, 64, 22);
    const PlacementCase cases[] = {
        {"left, caption", IconPlacement::IconLeft, {16, 16}, true, false, {3, 3}, {19, 0, 45, 22}},
        {"left, no caption", IconPlacement::IconLeft, {16, 16}, false, false, {24, 3}, item},
        {"above, caption",
         IconPlacement::IconAbove,
         {16, 16},
         true,
         false,
         {24, 3},
         {0, 16, 64, 6}},
        {"above, no caption", IconPlacement::IconAbove, {16, 16}, false, false, {24, 3}, item},
        {"right, caption",
         IconPlacement::IconRight,
         {16, 16},
         true,
         false,
         {45, 3},
         {3, 0, 42, 22}},
        // Without a caption the right-placed icon is centred across but stays at the top.
        {"right, no caption", IconPlacement::IconRight, {16, 16}, false, false, {24, 0}, item},
        {"top-left, caption", IconPlacement::TopLeft, {16, 16}, true, false, {0, 0}, item},
        {"top-left, no caption", IconPlacement::TopLeft, {16, 16}, false, false, {0, 0}, item},
        // Start's 32-pixel icon in a lower button overhangs top and bottom equally.
        {"right, tall icon",
         IconPlacement::IconRight,
         {32, 32},
         true,
         false,
         {29, -5},
         {3, 0, 26, 22}},
        {"pressed", IconPlacement::IconLeft, {16, 16}, true, true, {4, 4}, {20, 1, 45, 22}},
        {"no icon", IconPlacement::IconRight, {}, true, false, {0, 0}, item},
        {"no icon, pressed", IconPlacement::IconLeft, {}, true, true, {1, 1}, {1, 1, 64, 22}},
    };
    for (const PlacementCase& c : cases) {
        const IconButtonLayout layout = ComputeIconButtonLayout(
            item, c.icon, c.caption, c.placement, QPoint(3, 3), c.pressed, QPoint(1, 1));
        EXPECT_EQ(layout.iconTopLeft, c.iconAt) << c.what;
        EXPECT_EQ(layout.captionRect, c.captionRect) << c.what;
    }
}

TEST(IconButtonLayout, CentresTheTextBlockTruncatingOddHalves) {
    // (45 - 30) / 2 = 7 across, (22 - 13) / 2 = 4 down.
    EXPECT_EQ(CentreTextBlock(QRect(19, 0, 45, 22), QSize(30, 13)), QRect(26, 4, 30, 13));
    // A block wider than the area moves left by half the excess, truncated toward zero.
    EXPECT_EQ(CentreTextBlock(QRect(3, 0, 26, 22), QSize(31, 13)), QRect(1, 4, 31, 13));
}

} // namespace
} // namespace orvane
