// "Not enough space": what it says, that its texts fit and nothing overlaps, and the answer
// each way out records.

#include "DialogDriver.h"
#include "LayoutChecks.h"
#include "engineui/LowSpaceDialog.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(LowSpaceDialog, SaysWhatIsWrongWithItsTextsWhole) {
    LowSpaceDialog dialog;
    // Shown without blocking, and waited on until exposed, so the layout is final before the
    // overlap and fit checks run.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Not enough space");
    // An empty string means nothing was found; any other result fails and shows the offending
    // widgets in the message.
    EXPECT_EQ(test::Lines(test::Overlaps(&dialog)), "");
    EXPECT_EQ(test::Lines(test::TextsThatDoNotFit(&dialog)), "");
    // The system menu and close box give the dialog the close-box way out tested below.
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    const auto* text = dialog.findChild<QLabel*>("messageText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(),
              "There is not enough space in the destination you have selected. Do you want to "
              "choose a different path or cancel the arrangement file creation ?");

    const auto* yes = dialog.findChild<QPushButton*>("yesButton");
    const auto* cancel = dialog.findChild<QPushButton*>("cancelButton");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(yes->text(), "Yes");
    EXPECT_EQ(cancel->text(), "Cancel");
    // Yes is the default button, which is what makes Return choose it.
    EXPECT_TRUE(yes->isDefault());
    EXPECT_FALSE(cancel->isDefault());
}

// One way of leaving the dialog: a name for the test and its printout, the action that leaves, and
// the answer it must record.
struct WayOut {
    const char* name;
    std::function<void(LowSpaceDialog*)> act;
    bool choseAgain;
};

// Makes gtest print the case's name instead of raw bytes.
void PrintTo(const WayOut& w, std::ostream* os) {
    *os << w.name;
}

class LowSpaceAnswers : public ::testing::TestWithParam<WayOut> {};

TEST_P(LowSpaceAnswers, RecordsTheAnswer) {
    test::ModalWatchdog watchdog;
    LowSpaceDialog dialog;
    // The handler runs once exec has made the dialog modal, and performs this case's way out.
    test::WhenModal<LowSpaceDialog>([&](LowSpaceDialog* shown) { GetParam().act(shown); });
    dialog.exec();
    // Every way out must also hide the dialog.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.ChoseAgain(), GetParam().choseAgain);
}

// Test names come from each case's name, so the names must be unique and must be valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    WaysOut, LowSpaceAnswers,
    ::testing::Values(
        WayOut{"YesButton",
               [](LowSpaceDialog* d) {
                   QTest::mouseClick(d->findChild<QPushButton*>("yesButton"), Qt::LeftButton);
               },
               true},
        WayOut{"EnterTakesTheDefaultYes",
               [](LowSpaceDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, true},
        WayOut{"CancelButton",
               [](LowSpaceDialog* d) {
                   QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
               },
               false},
        WayOut{"Escape", [](LowSpaceDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, false},
        WayOut{"CloseBox", [](LowSpaceDialog* d) { d->close(); }, false},
        // Not through a command: the modal result says accepted, the recorded answer does not.
        WayOut{"EndedWithoutACommand", [](LowSpaceDialog* d) { d->done(QDialog::Accepted); },
               false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvane
