// The copy dialog's picture background: drawn at the origin, unscaled.

#include "WidgetTesting.h"
#include "widgets/PictureBackground.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using test::Grab;

// A dialog that draws the background as the copy dialog does.
class PictureDialog : public QWidget {
public:
    explicit PictureDialog(const QString& path) : background(path) {}
    PictureBackground background;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painted = background.Paint(painter);
    }
};

TEST(PictureBackground, CoversTheDialogFromItsOriginUnscaled) {
    PictureDialog dialog{QString::fromLatin1(PictureBackground::kCopyDialogPicture)};
    ASSERT_TRUE(dialog.background.IsLoaded());
    EXPECT_EQ(dialog.background.PictureSize(), QSize(426, 361));
    dialog.resize(420, 336); // the copy dialog's client area: the picture is cut off
    const QImage shown = Grab(dialog);
    EXPECT_TRUE(dialog.painted);
    const QImage picture = QImage(QString::fromLatin1(PictureBackground::kCopyDialogPicture))
                               .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, picture.copy(0, 0, 420, 336));
}

TEST(PictureBackground, WithoutAPictureDrawsNothingAndSaysSo) {
    PictureDialog dialog{QStringLiteral(":/raid/no-such-picture.bmp")};
    EXPECT_FALSE(dialog.background.IsLoaded());
    dialog.resize(100, 80);
    Grab(dialog);
    EXPECT_FALSE(dialog.painted);
}

} // namespace
} // namespace orvane
