// setup's whole run in this process, from the folder of the test program (the built library
// and its catalogues): quitting on the path screen leaves the install record as it was found
// and deletes nothing.
#include "InstallPathDialog.h"
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "SetupApp.h"
#include "SetupTestSupport.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Store.h"

#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

// Quits on the path screen as soon as it is up, answering Yes to the question.
void QuitOnThePathScreen(std::string& proposed) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &proposed] {
        auto* screen = qobject_cast<InstallPathDialog*>(QApplication::activeModalWidget());
        if (screen == nullptr || !screen->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        proposed = screen->InstallPath();
        screen->reject();
    });
    timer->start(10);
}

TEST(SetupRunTest, QuittingLeavesNoRecordWhereThereWasNone) {
    test::TestRoot root;
    ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(BoxAnswer::Yes);
    std::string proposed;
    QuitOnThePathScreen(proposed);
    EXPECT_EQ(SetupApp().Run(), 0);
    EXPECT_EQ(proposed, DefaultInstallPath());
    EXPECT_FALSE(store::KeyExists(store::Root::ClassesRoot, kRecordKey));
    EXPECT_TRUE(test::Exists(SetupFolder() + "/TextPickRWD5.dll"));
}

TEST(SetupRunTest, QuittingPutsAnEarlierRecordBackAndProposedItsFolder) {
    test::TestRoot root;
    const std::string earlier = root / "srv/Orvane for RAID 5";
    test::MakeFolders(earlier);
    WriteFinalValues(earlier);
    test::WriteRecordValue("Language", "English");
    ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(BoxAnswer::Yes);
    std::string proposed;
    QuitOnThePathScreen(proposed);
    EXPECT_EQ(SetupApp().Run(), 0);
    EXPECT_EQ(proposed, earlier) << "setup run again proposes where the product is";
    EXPECT_EQ(test::RecordValue("FilePath"), earlier);
    EXPECT_EQ(test::RecordValue("Language"), "English");
    EXPECT_EQ(test::RecordValue("PRDTYPE"), "OVRW5");
}

} // namespace
} // namespace orvane::setup
