// setup's screens as the user sees them: the splash on its pale yellow with its picture, and
// on the path and progress screens no two controls overlapping and every text fitting its
// control, in English and in French.
#include "InstallPathDialog.h"
#include "InstallPaths.h"
#include "InstallProgressDialog.h"
#include "InstallRecord.h"
#include "LayoutChecks.h"
#include "MessageBinding.h"
#include "SetupTestSupport.h"
#include "SplashDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

using orvane::test::Lines;
using orvane::test::Overlaps;
using orvane::test::TextsThatDoNotFit;

// The splash is checked without being shown. Colour, background fill and the frameless flag are
// checked in every build; the picture's size, and a window exactly that size, only in builds with
// artwork.
TEST(ScreensTest, TheSplashIsPaleYellowWithItsPicture) {
    SplashDialog splash;
    EXPECT_EQ(splash.palette().color(QPalette::Window), QColor(253, 250, 130));
    EXPECT_TRUE(splash.autoFillBackground());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    const QLabel* picture = splash.findChild<QLabel*>(QStringLiteral("splashPicture"));
    ASSERT_NE(picture, nullptr);
    if (ORVANE_WITH_ARTWORK) {
        EXPECT_EQ(picture->pixmap().size(), QSize(305, 255));
        EXPECT_EQ(splash.size(), picture->pixmap().size()) << "the whole picture shows";
    }
}

// Each instance gets one language name, which is handed to WriteStartupValues before the library
// is bound.
struct LanguageCase {
    const char* language;
};

class SetupScreensLook : public testing::TestWithParam<LanguageCase> {
protected:
    // The startup values are written before Bind, so the binding sees this language's values, and
    // every later Fetch depends on that order.
    void SetUp() override {
        WriteStartupValues(ParentFolder(test::BuiltLibrary()), GetParam().language);
        ASSERT_EQ(binding_.Bind(test::BuiltLibrary()), MessageBinding::BindResult::Bound);
    }
    test::TestRoot root_;
    MessageBinding binding_;
};

TEST_P(SetupScreensLook, TheProgressScreenShowsItsTextsWhole) {
    // The screen gets an empty folder set and is never started; the loop below only places the
    // texts it would fetch.
    InstallProgressDialog screen(binding_, {});
    // The texts the screen fetches, without starting a worker on an empty folder set.
    for (const auto& [name, offset] : {std::pair{"outcomeGroup", kMsgProgressCaption},
                                       std::pair{"progressLabel", kMsgProgressLabel},
                                       std::pair{"outcomeGroup", kMsgCompletedCaption}}) {
        // Each text is fetched at messageBase plus its offset and placed alone into its control,
        // and the layout is checked after each. outcomeGroup receives the progress caption and
        // then the completed caption, so each must fit on its own.
        const std::optional<std::string> text = binding_.Fetch(binding_.messageBase + offset);
        ASSERT_TRUE(text);
        // A named control that is a group box gets the text as its title; any other name is taken
        // to be a label.
        if (auto* group = screen.findChild<QGroupBox*>(QString::fromLatin1(name)))
            group->setTitle(QString::fromStdString(*text));
        else
            screen.findChild<QLabel*>(QString::fromLatin1(name))
                ->setText(QString::fromStdString(*text));
        // The percent text is set for 100, its widest value, on every pass, so it is checked
        // beside each text.
        screen.findChild<QLabel*>(QStringLiteral("percentText"))
            ->setText(InstallProgressDialog::PercentText(100));
        screen.show();
        // The layout checks need real geometry, so each pass waits until the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        EXPECT_EQ(Lines(Overlaps(&screen)), "");
        EXPECT_EQ(Lines(TextsThatDoNotFit(&screen)), "") << *text;
    }
    EXPECT_EQ(screen.windowTitle(), "Orvane");
    const auto* bar = screen.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 100);
    // The window icon exists only in builds with artwork, so it is checked only there.
    if (ORVANE_WITH_ARTWORK) {
        EXPECT_FALSE(screen.windowIcon().isNull());
    }
}

TEST_P(SetupScreensLook, ThePathScreenShowsItsTextsWhole) {
    InstallPathDialog screen(binding_, ParentFolder(test::BuiltLibrary()), DefaultInstallPath());
    ASSERT_TRUE(screen.Initialise());
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    EXPECT_EQ(Lines(Overlaps(&screen)), "");
    EXPECT_EQ(Lines(TextsThatDoNotFit(&screen)), "");
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("promptLabel"))->text(),
              "Enter the installation path or click on Browse button");
}

// The lambda names each instance after its language, giving English and French.
INSTANTIATE_TEST_SUITE_P(Languages, SetupScreensLook,
                         testing::Values(LanguageCase{"English"}, LanguageCase{"French"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             return std::string(info.param.language);
                         });

TEST(ScreensTest, PercentTextsAreNumberBlankPercent) {
    // The number is followed by one blank and then the percent sign, so 43 gives "43 %".
    EXPECT_EQ(InstallProgressDialog::PercentText(43), "43 %");
}

} // namespace
} // namespace orvane::setup
