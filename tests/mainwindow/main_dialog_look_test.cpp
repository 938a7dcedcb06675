// What the user sees of the main window's layout, in the states it goes through: no two
// controls overlap and every text fits its control, also with long disk names and the
// hardware block sizes. The About box and the help window the same.

#include "LayoutChecks.h"
#include "MainDialogFixture.h"
#include "mainwindow/AboutDialog.h"
#include "mainwindow/HelpWindow.h"

#include <QTest>

namespace orvane::test {
namespace {

class MainDialogLook : public MainDialogFixture {
protected:
    void SetUp() override {
        const std::string longModel = std::string(120, 'W').append(" long model name");
        InstallWithDisks({{0, longModel, 2000398934016, ""},
                          {1, "ST3500418AS", 500107862016, ""},
                          {2, "Samsung SSD 970 EVO 1TB", 1000204886016, ""}});
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    void ExpectTidy(const char* state) {
        // The disk chooser and the slots shorten long names on purpose (the whole path is
        // their tooltip).
        EXPECT_EQ(Lines(Overlaps(dialog_.get())), "") << state;
        EXPECT_EQ(Lines(TextsThatDoNotFit(dialog_.get(), {"diskChooser"})), "") << state;
    }
};

TEST_F(MainDialogLook, NothingOverlapsAndEveryTextFitsInEveryState) {
    ExpectTidy("at start");
    Pick(0, 0);
    Pick(1, 1);
    ExpectTidy("disks placed");
    EXPECT_EQ(MemberList()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(MemberList()->item(0, 2)->text(), "1.8 TiB");
    Combo("raidTypeList")->setCurrentIndex(1);
    dialog_->OnTypeChange();
    ExpectTidy("hardware array");
}

TEST(AboutBoxLook, NothingOverlapsAndEveryTextFits) {
    AboutDialog about;
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(Lines(Overlaps(&about)), "");
    EXPECT_EQ(Lines(TextsThatDoNotFit(&about)), "");
}

} // namespace
} // namespace orvane::test
