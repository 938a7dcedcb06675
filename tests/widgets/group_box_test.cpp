// The themed group box: its geometry, and the frame, caption and colours as drawn.

#include "WidgetTesting.h"
#include "widgets/CXPGroupBox.h"
#include "widgets/GroupBoxLayout.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::AllPixelsAre;
using test::AnyPixelIs;
using test::Grab;
using test::Pixel;

constexpr QColor kCaptionBlue(16, 140, 231);

TEST(GroupBoxLayout, SetsTheCaptionIntoTheFramesTopLine) {
    struct Case {
        QSize box;
        QSize caption;
        QRect frame;
        QRect captionRect;
    };
    const Case cases[] = {
        {{250, 280}, {80, 15}, {1, 8, 248, 271}, {11, 1, 80, 15}},
        {{250, 280}, {80, 14}, {1, 8, 248, 271}, {11, 1, 80, 14}},
        {{438, 280}, {101, 16}, {1, 9, 436, 270}, {11, 1, 101, 16}},
        {{100, 50}, {0, 0}, {1, 1, 98, 48}, {11, 1, 0, 0}}, // no caption: a closed frame
    };
    for (const Case& c : cases) {
        const GroupBoxLayout layout = ComputeGroupBoxLayout(c.box, c.caption);
        EXPECT_EQ(layout.frame, c.frame);
        EXPECT_EQ(layout.caption, c.captionRect);
    }
}

// A dialog surface in a colour of its own, holding one box.
struct BoxOnDialog {
    QWidget dialog;
    CXPGroupBox* box;

    explicit BoxOnDialog(const QString& title) {
        dialog.resize(300, 200);
        dialog.setAutoFillBackground(true);
        QPalette palette = dialog.palette();
        palette.setColor(QPalette::Window, QColor(230, 230, 220));
        dialog.setPalette(palette);
        box = new CXPGroupBox(title, &dialog);
        box->setGeometry(20, 20, 250, 150);
    }
};

TEST(CXPGroupBox, DrawsABoldBlueCaptionOverTheFramesTopLine) {
    BoxOnDialog d(QStringLiteral("Parameters"));
    CXPGroupBox& box = *d.box;
    box.SetCaptionColor(kCaptionBlue).SetCaptionBold(true);
    EXPECT_EQ(box.CaptionColor(), kCaptionBlue);
    EXPECT_TRUE(box.CaptionFont().bold());

    const QImage image = Grab(d.dialog).copy(box.geometry());
    EXPECT_EQ(box.Caption(), QStringLiteral(" Parameters "));
    const QFontMetrics metrics(box.CaptionFont());
    const QSize captionSize(metrics.horizontalAdvance(box.Caption()), metrics.height());
    const GroupBoxLayout layout = ComputeGroupBoxLayout(box.size(), captionSize);
    const QColor border = box.BorderColor();
    const int topLine = layout.frame.top();
    ASSERT_EQ(topLine, 1 + captionSize.height() / 2);

    // The caption: 11 pixels from the left edge, 1 from the top, on the caption background,
    // in the caption colour; the frame line does not run through it.
    EXPECT_EQ(layout.caption.topLeft(), QPoint(11, 1));
    EXPECT_TRUE(AnyPixelIs(image, layout.caption, kCaptionBlue));
    EXPECT_FALSE(AnyPixelIs(image, layout.caption, border));
    EXPECT_EQ(Pixel(image, layout.caption.left(), layout.caption.top()),
              test::Rgb(box.BackColor()));

    // The frame: its top line right of the caption, its straight sides and bottom.
    EXPECT_TRUE(AllPixelsAre(
        image, QRect(layout.caption.right() + 2, topLine, 240 - layout.caption.right() - 2, 1),
        border));
    EXPECT_TRUE(AllPixelsAre(image, QRect(1, topLine + 8, 1, 100), border));
    EXPECT_TRUE(AllPixelsAre(image, QRect(248, topLine + 8, 1, 100), border));
    EXPECT_TRUE(AllPixelsAre(image, QRect(10, 148, 230, 1), border));
    // Outside the frame and inside it the dialog shows through.
    EXPECT_EQ(Pixel(image, 0, 75), QColor(230, 230, 220));
    EXPECT_EQ(Pixel(image, 125, 75), QColor(230, 230, 220));
}

TEST(CXPGroupBox, AnEmptyTitleGivesAClosedFrameAtTheTop) {
    BoxOnDialog d{QString()};
    const QImage image = Grab(d.dialog).copy(d.box->geometry());
    EXPECT_TRUE(AllPixelsAre(image, QRect(8, 1, 234, 1), d.box->BorderColor()));
}

TEST(CXPGroupBox, KeepsTheCaptionReadAtTheFirstPaint) {
    BoxOnDialog d(QStringLiteral("Disk Selection"));
    const QImage first = Grab(d.dialog);
    d.box->setTitle(QStringLiteral("Something Else"));
    EXPECT_EQ(Grab(d.dialog), first);
    EXPECT_EQ(d.box->Caption(), QStringLiteral(" Disk Selection "));
}

TEST(CXPGroupBox, KeepsTheColoursReadAtConstruction) {
    BoxOnDialog d(QStringLiteral("Parameters"));
    const QColor border = d.box->BorderColor();
    QPalette other = d.box->palette();
    other.setColor(QPalette::Dark, Qt::magenta);
    d.box->setPalette(other);
    EXPECT_EQ(d.box->BorderColor(), border);
    EXPECT_FALSE(AnyPixelIs(Grab(d.dialog), QRect(0, 0, 300, 200), Qt::magenta));
}

} // namespace
} // namespace orvane
