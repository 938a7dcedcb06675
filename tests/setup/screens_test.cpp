// The look of setup's screens that their templates fix: sizes in pixels (1 dialog unit =
// 1.5 px across, 1.625 px down), the splash colour, the pictures at their own sizes.
#include "SetupTestSupport.h"
#include "setup/InstallPathDialog.h"
#include "setup/InstallProgressDialog.h"
#include "setup/InstallRecord.h"
#include "setup/MessageBinding.h"
#include "setup/SplashDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

TEST(ScreensTest, TheSplashIsPaleYellowWithItsPicture) {
    SplashDialog splash;
    EXPECT_EQ(splash.size(), QSize(299, 249)); // 199 x 153 units
    EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(253, 250, 130));
    EXPECT_TRUE(splash.autoFillBackground());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    const QLabel* picture = splash.findChild<QLabel*>(QStringLiteral("splashPicture"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pos(), QPoint(0, 0));
    if (ORVANE_WITH_ARTWORK) {
        EXPECT_EQ(picture->pixmap().size(), QSize(305, 255));
    }
}

TEST(ScreensTest, TheProgressScreenHasItsTemplateAndBanner) {
    test::TestRoot root;
    WriteStartupValues();
    MessageBinding binding;
    InstallProgressDialog screen(binding);
    EXPECT_EQ(screen.size(), QSize(302, 218)); // 201 x 134 units
    EXPECT_EQ(screen.font().family(), "Liberation Sans");
    EXPECT_EQ(screen.font().pointSize(), 10);
    EXPECT_EQ(screen.windowTitle(), "Orvane");
    EXPECT_TRUE(screen.windowFlags() & Qt::WindowMinimizeButtonHint);
    const auto* bar = screen.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(InstallProgressDialog::PercentText(43), "43 %");
    if (ORVANE_WITH_ARTWORK) {
        EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("bannerPicture"))->pixmap().size(),
                  QSize(347, 87));
        EXPECT_FALSE(screen.windowIcon().isNull());
    }
}

TEST(ScreensTest, ThePathScreenHasItsTemplate) {
    test::TestRoot root;
    MessageBinding binding;
    InstallPathDialog screen(binding, "");
    EXPECT_EQ(screen.size(), QSize(332, 166)); // 221 x 102 units
    EXPECT_EQ(screen.font().pointSize(), 8);
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("promptLabel"))->text(),
              "Enter the installation path or click on Browse button");
    EXPECT_FALSE(screen.windowFlags() & Qt::WindowMinimizeButtonHint);
}

} // namespace
} // namespace orvane::setup
