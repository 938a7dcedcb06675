// The percentage bar: its text and split, its control operations, when it repaints, and the
// colour flip at the bar's edge.

#include "WidgetTesting.h"
#include "widgets/PercentProgressBar.h"
#include "widgets/ProgressBarLayout.h"

#include <QTest>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::AllPixelsAre;
using test::AnyPixelIs;
using test::Grab;

TEST(PercentText, IsTheTruncatedDoublePrecisionPercentage) {
    struct Case {
        int position, lower, upper;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 100, "0%"},     {29, 0, 100, "28%"}, {57, 0, 100, "56%"}, {58, 0, 100, "57%"},
        {100, 0, 100, "100%"}, {2, 0, 3, "66%"},    {1, 0, 3, "33%"},    {150, 0, 100, "150%"},
        {-5, 0, 100, "-5%"},   {15, 10, 20, "50%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentText(c.position, c.lower, c.upper), QString::fromLatin1(c.text))
            << c.position << " of " << c.lower << ".." << c.upper;
    }
    // Every other position of 0..100 shows its own number.
    for (int position = 0; position <= 100; ++position) {
        if (position != 29 && position != 57 && position != 58) {
            EXPECT_EQ(PercentText(position, 0, 100), QStringLiteral("%1%").arg(position));
        }
    }
}

TEST(ProgressBarLayout, SplitsAtTheTruncatedFilledExtent) {
    struct Case {
        int position, lower, upper;
        int split; // x of the split in a bar at x 5, 397 wide
    };
    const Case cases[] = {
        {0, 0, 100, 5},   {50, 0, 100, 5 + 198}, {100, 0, 100, 402}, {1, 0, 3, 5 + 132},
        {-10, 0, 100, 5}, {250, 0, 100, 402},    {7, 7, 7, 5}, // empty range: extent NaN -> 0
    };
    const QRect client(5, 2, 397, 14);
    for (const Case& c : cases) {
        const ProgressBarLayout layout =
            ComputeProgressBarLayout(client, c.position, c.lower, c.upper);
        EXPECT_EQ(layout.filled, QRect(5, 2, c.split - 5, 14)) << c.position;
        EXPECT_EQ(layout.empty, QRect(c.split, 2, 402 - c.split, 14)) << c.position;
    }
    EXPECT_EQ(FilledExtent(250, 0, 100, 397), 992); // the extent itself is not clamped
    EXPECT_EQ(FilledExtent(INT_MAX, 0, 1, 1000), INT_MAX);
}

TEST(PercentProgressBar, AnswersTheControlOperationsWithTheirResults) {
    PercentProgressBar bar;
    EXPECT_EQ(bar.SetRange(10, 200), 0u | (100u << 16));
    EXPECT_EQ(bar.SetRange32(-5, 70000), 10u | (200u << 16));
    PercentProgressBar::Range range;
    EXPECT_EQ(bar.GetRange(true, &range), -5);
    EXPECT_EQ(range.low, -5);
    EXPECT_EQ(range.high, 70000);
    EXPECT_EQ(bar.GetRange(false), 70000);
    // The previous range is packed in 16 bits each: -5 -> 0xfffb, 70000 -> 0x1170.
    EXPECT_EQ(bar.SetRange32(0, 100), 0xfffbu | (0x1170u << 16));

    EXPECT_EQ(bar.SetPos(42), 0);
    EXPECT_EQ(bar.SetPos(250), 42); // not clamped
    EXPECT_EQ(bar.GetPos(), 250);
    EXPECT_EQ(bar.DeltaPos(-200), 250);
    EXPECT_EQ(bar.GetPos(), 50);
    EXPECT_EQ(bar.SetStep(7), 1);
    EXPECT_EQ(bar.StepIt(), 50);
    EXPECT_EQ(bar.GetPos(), 57);

    EXPECT_FALSE(bar.SetBarColor(Qt::red).isValid()); // the default came back
    EXPECT_EQ(bar.SetBarColor(QColor()), QColor(Qt::red));
    EXPECT_FALSE(bar.SetBkColor(Qt::white).isValid());
    EXPECT_FALSE(bar.SetLabelColor(Qt::black).isValid());
    EXPECT_EQ(bar.SetLabelColor(QColor()), QColor(Qt::black));

    bar.SetLabelText(QStringLiteral("Copying"));
    EXPECT_EQ(bar.LabelText(), QStringLiteral("Copying"));
}

// A bar that counts its paints.
class CountingBar : public PercentProgressBar {
public:
    using PercentProgressBar::PercentProgressBar;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints;
        PercentProgressBar::paintEvent(event);
    }
};

TEST(PercentProgressBar, RepaintsAtOnceAndOnlyWhenTheFilledLengthMovesAPixel) {
    QWidget window;
    CountingBar bar(&window);
    bar.setGeometry(0, 0, 50, 14); // half a pixel per percent
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    struct Step {
        int position;
        bool repaints;
    };
    const Step steps[] = {
        {0, true},    // the first position always paints (no extent yet)
        {1, false},   // 0.5 px: still 0
        {2, true},    // 1 px
        {3, false},   // the text would read 3%, but the edge did not move
        {100, true},  // 50 px
        {101, false}, // 50.5 px truncates to 50
    };
    for (const Step& s : steps) {
        const int before = bar.paints;
        bar.SetPos(s.position);
        EXPECT_EQ(bar.paints - before, s.repaints ? 1 : 0) << "position " << s.position;
    }

    // After a resize the next position repaints, even with the same extent.
    bar.resize(50, 16);
    QCoreApplication::processEvents();
    const int before = bar.paints;
    bar.SetPos(101);
    EXPECT_EQ(bar.paints, before + 1);
}

// Renderings of a 200 x 24 bar on a dialog with a large bold font, so that glyph stems cover
// whole pixels.
struct BarImages {
    QImage at(int position, const QString& label = QString()) {
        QWidget dialog;
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(20);
        font.setBold(true);
        dialog.setFont(font);
        PercentProgressBar bar(&dialog);
        bar.setFont(QFont(QStringLiteral("Liberation Sans"), 6)); // not the one drawn with
        bar.resize(200, 24);
        bar.SetLabelText(label);
        bar.SetPos(position);
        return Grab(bar);
    }
};

TEST(PercentProgressBar, TextFlipsColourExactlyAtTheBarsEdge) {
    PercentProgressBar reference;
    const QColor highlight = reference.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = reference.palette().color(QPalette::Active, QPalette::Base);
    BarImages images;

    // 0%: no filled part, the text in the highlight colour on the window colour.
    const QImage empty = images.at(0);
    EXPECT_TRUE(AnyPixelIs(empty, QRect(0, 0, 200, 24), highlight));
    EXPECT_TRUE(AllPixelsAre(empty, QRect(0, 0, 200, 2), base));
    // 100%: fully filled, the text in the window colour.
    const QImage full = images.at(100);
    EXPECT_TRUE(AllPixelsAre(full, QRect(0, 0, 200, 2), highlight));
    EXPECT_TRUE(AnyPixelIs(full, QRect(0, 0, 200, 24), base));

    // 50% with a wide label across the middle: left of x = 100 it reads as over a full bar,
    // from x = 100 on as over an empty one, glyph parts included.
    const QString label = QStringLiteral("MMMMMMMMMM");
    const QImage half = images.at(50, label);
    const QImage labelFull = images.at(100, label);
    const QImage labelEmpty = images.at(0, label);
    EXPECT_EQ(half.copy(0, 0, 100, 24), labelFull.copy(0, 0, 100, 24));
    EXPECT_EQ(half.copy(100, 0, 100, 24), labelEmpty.copy(100, 0, 100, 24));
    EXPECT_TRUE(AnyPixelIs(half, QRect(90, 0, 10, 24), base));       // glyphs left of the edge
    EXPECT_TRUE(AnyPixelIs(half, QRect(100, 0, 10, 24), highlight)); // and right of it
}

TEST(PercentProgressBar, ALabelReplacesThePercentageUntilItIsEmptiedAgain) {
    BarImages images;
    const QImage percent = images.at(42);
    EXPECT_NE(images.at(42, QStringLiteral("Copying")), percent);
    EXPECT_EQ(images.at(42, QString()), percent);

    PercentProgressBar bar;
    bar.resize(200, 24);
    bar.SetPos(42);
    bar.ShowLabel(false);
    const QImage plain = Grab(bar);
    EXPECT_NE(plain, percent);
    EXPECT_TRUE(AllPixelsAre(plain, QRect(84, 0, 116, 24),
                             bar.palette().color(QPalette::Active, QPalette::Base)));
}

TEST(PercentProgressBar, DrawsNothingWhenTheRangeIsEmptyOrInverted) {
    QWidget parent;
    parent.resize(220, 40);
    parent.setAutoFillBackground(true);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    PercentProgressBar bar(&parent);
    bar.setGeometry(10, 10, 200, 20);
    bar.SetPos(50);
    for (auto [lower, upper] : {std::pair{50, 50}, std::pair{100, 0}}) {
        bar.SetRange32(lower, upper);
        EXPECT_TRUE(AllPixelsAre(Grab(parent), QRect(10, 10, 200, 20), Qt::red))
            << lower << ".." << upper;
    }
}

TEST(PercentProgressBar, ABorderedBarPaintsInsideItsFrame) {
    PercentProgressBar bar;
    bar.resize(100, 14);
    bar.SetBordered(true);
    bar.SetPos(100);
    const QImage image = Grab(bar);
    const QColor frame = bar.palette().color(QPalette::Active, QPalette::WindowText);
    const QColor highlight = bar.palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_TRUE(AllPixelsAre(image, QRect(0, 0, 100, 1), frame));
    EXPECT_TRUE(AllPixelsAre(image, QRect(99, 0, 1, 14), frame));
    EXPECT_TRUE(AllPixelsAre(image, QRect(1, 1, 98, 1), highlight));
}

} // namespace
} // namespace orvane
