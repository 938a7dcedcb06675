#include "MainDialogFixture.h"
#include "engine/ArrangementJob.h"
#include "inventory/InstallFolder.h"
#include "mainwindow/StartValidation.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

namespace orvane::test {
namespace {

using MainDialogStartUp = MainDialogFixture;

TEST_F(MainDialogStartUp, EndsWithoutAnInstallRecord) {
    EXPECT_EQ(dialog_->Initialise(), 0);
    EXPECT_EQ(boxes_.ShownTexts(), std::vector<std::string>{"Orvane is not installed properly"});
    EXPECT_EQ(boxes_.Shown().at(0).icon, BoxIcon::Error);
}

TEST_F(MainDialogStartUp, EndsWhenTheProbeIsMissing) {
    WriteInstallRecord();
    EXPECT_EQ(dialog_->Initialise(), 0);
    EXPECT_EQ(boxes_.ShownTexts(),
              std::vector<std::string>{"DriveSurvey.exe is missing or corrupted"});
}

TEST_F(MainDialogStartUp, ThreeDisksOfferOneCountAndThreeEmptySlots) {
    InstallWithDisks({{0, "Maxtor 6Y080", "80000000000", "/dev/null"},
                      {2, "WDC WD800 two words", "80026361856", "/dev/null"},
                      {5, "ST380011A", "80026361856", "/dev/null"}});
    ASSERT_EQ(dialog_->Initialise(), std::nullopt);
    EXPECT_EQ(InstallFolder(), install_.Path());

    QComboBox* count = Combo("diskCountList");
    ASSERT_EQ(count->count(), 1);
    EXPECT_EQ(count->itemText(0), "3");
    QComboBox* chooser = Combo("diskChooser");
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(1), "WDC WD800 two words   Disk 2");
    EXPECT_EQ(chooser->currentIndex(), 0);
    EXPECT_TRUE(chooser->isHidden());

    QTableWidget* list = MemberList();
    ASSERT_EQ(list->rowCount(), 3);
    ASSERT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Drive Number");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Disk Number");
    EXPECT_EQ(list->columnWidth(0), 80);
    EXPECT_EQ(list->columnWidth(1), 332);
    EXPECT_EQ(list->item(2, 0)->text(), "Drive 3");
    EXPECT_EQ(dialog_->SlotTexts(), (std::vector<std::string>{"", "", ""}));

    EXPECT_TRUE(count->isEnabled());
    EXPECT_FALSE(Combo("raidTypeList")->isEnabled());
    EXPECT_FALSE(Combo("blockSizeList")->isEnabled());
    EXPECT_FALSE(Combo("raidLevelList")->isEnabled());
    EXPECT_TRUE(Combo("raidLevelList")->isHidden());
    EXPECT_EQ(Combo("raidLevelList")->currentText(), "RAID 5");
    EXPECT_FALSE(Child<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("clearListButton")->isHidden());
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(MainDialogStartUp, FewerThanThreeDisksLeaveEverythingEmpty) {
    InstallWithDisks({{0, "A", "1024", "/dev/null"}, {1, "B", "1024", "/dev/null"}});
    ASSERT_EQ(dialog_->Initialise(), std::nullopt);
    EXPECT_EQ(Combo("diskCountList")->count(), 0);
    EXPECT_EQ(MemberList()->rowCount(), 0);
}

class MainDialogSelection : public MainDialogFixture {
protected:
    void SetUp() override {
        InstallWithDisks({{0, "Disk A", "4096000", "/dev/null"},
                          {1, "Disk B", "2048000", "/dev/null"},
                          {3, "Disk C", "3072000", "/dev/null"},
                          {4, "Disk D", "3072000", "/nonexistent/orvane-member"},
                          {7, "Disk E", "3072000", "/dev/null"}});
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    QPoint CellCentre(int row, int column) {
        QTableWidget* list = MemberList();
        return list->visualRect(list->model()->index(row, column)).center();
    }
};

TEST_F(MainDialogSelection, ClicksRecordTheCellAndOpenTheChooserOverIt) {
    QTableWidget* list = MemberList();
    QComboBox* chooser = Combo("diskChooser");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
    EXPECT_EQ(dialog_->EditRow(), 0);
    EXPECT_EQ(dialog_->EditCol(), 0);
    EXPECT_TRUE(chooser->isHidden());

    const QRect below(0, list->visualRect(list->model()->index(2, 1)).bottom() + 20, 10, 10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below.center());
    EXPECT_EQ(dialog_->EditRow(), -1);
    EXPECT_TRUE(chooser->isHidden());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(dialog_->EditRow(), 1);
    EXPECT_EQ(dialog_->EditCol(), 1);
    ASSERT_TRUE(chooser->isVisible());
    const QRect cell = list->visualRect(list->model()->index(1, 1));
    const QPoint cellInDialog = list->viewport()->mapTo(dialog_.get(), cell.topLeft());
    EXPECT_EQ(chooser->geometry().topLeft(), cellInDialog);
    EXPECT_EQ(chooser->width(), cell.width() + 1);

    // Losing the focus to another control hides it again.
    Combo("diskCountList")->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(chooser->isHidden());
}

TEST_F(MainDialogSelection, PickingADiskMovesTheControlsOnAndRefusesRepeats) {
    Pick(0, 2);
    EXPECT_EQ(dialog_->SlotTexts()[0], "Disk C   Disk 3");
    EXPECT_TRUE(Combo("diskChooser")->isHidden());
    EXPECT_TRUE(Combo("raidTypeList")->isEnabled());
    EXPECT_TRUE(Combo("raidLevelList")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("startButton")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("clearListButton")->isHidden());

    // The same disk again, in another slot and in its own slot: refused, nothing changes.
    Pick(1, 2);
    Pick(0, 2);
    EXPECT_EQ(boxes_.ShownTexts(),
              (std::vector<std::string>(
                  2, "You have already selected this disk. Select some other disk.")));
    EXPECT_EQ(boxes_.Shown().at(0).icon, BoxIcon::Information);
    EXPECT_EQ(dialog_->SlotTexts(), (std::vector<std::string>{"Disk C   Disk 3", "", ""}));
}

TEST_F(MainDialogSelection, TypeAndBlockSizeListsFollowEachOther) {
    QComboBox* type = Combo("raidTypeList");
    type->setCurrentIndex(1);
    dialog_->OnTypeChange();
    EXPECT_TRUE(Combo("blockSizeList")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("startButton")->isEnabled());

    dialog_->OnBlockSizeChange();
    EXPECT_TRUE(Combo("raidLevelList")->isEnabled());

    type->setCurrentIndex(0);
    dialog_->OnTypeChange();
    EXPECT_FALSE(Combo("blockSizeList")->isEnabled());
}

TEST_F(MainDialogSelection, CountChangeEmptiesTheSlotsAndTakesStartBack) {
    Pick(0, 0);
    Pick(1, 1);
    QComboBox* count = Combo("diskCountList");
    ASSERT_EQ(count->count(), 3); // "3", "4", "5"
    count->setCurrentIndex(2);
    dialog_->OnDiskCountChange();

    EXPECT_EQ(dialog_->SlotTexts(), std::vector<std::string>(5, ""));
    EXPECT_EQ(Combo("diskChooser")->count(), 5);
    EXPECT_EQ(count->count(), 3);
    EXPECT_FALSE(Combo("raidTypeList")->isEnabled());
    EXPECT_FALSE(Combo("blockSizeList")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("clearListButton")->isHidden());
}

TEST_F(MainDialogSelection, ClearListKeepsStartAndStartThenNamesTheSecondEmptySlot) {
    Pick(0, 0);
    Pick(1, 1);
    dialog_->OnClearList();
    EXPECT_EQ(dialog_->SlotTexts(), std::vector<std::string>(3, ""));
    EXPECT_TRUE(Child<QPushButton>("clearListButton")->isHidden());
    EXPECT_TRUE(Child<QPushButton>("startButton")->isEnabled());

    dialog_->OnStart();
    EXPECT_EQ(boxes_.ShownTexts(), std::vector<std::string>{kSlotMessage});
    EXPECT_EQ(TheJob().members[0], kBlankMember);
}

TEST_F(MainDialogSelection, StartCapturesTheParametersBeforeItChecksTheSlots) {
    Pick(0, 0);
    QComboBox* type = Combo("raidTypeList");
    type->setCurrentIndex(1);
    dialog_->OnTypeChange();
    Combo("blockSizeList")->setCurrentIndex(5); // 256
    dialog_->OnStart();                         // two empty slots: refused
    EXPECT_EQ(TheJob().layoutKind, 1);
    EXPECT_EQ(TheJob().blockSectors, 256u);
    EXPECT_EQ(TheJob().dataStartSector, 0u);
    EXPECT_EQ(TheJob().raidLevel, 1);
    EXPECT_EQ(TheJob().memberCount, 3);

    type->setCurrentIndex(0); // software: 128 and 63, whatever the block list shows
    dialog_->OnTypeChange();
    dialog_->OnStart();
    EXPECT_EQ(TheJob().blockSectors, 128u);
    EXPECT_EQ(TheJob().dataStartSector, 63u);
    EXPECT_EQ(TheJob().parityLayout, ParityLayout::LeftSymmetric);
}

TEST_F(MainDialogSelection, AMemberThatCannotBeReadStopsStartBeforeAnythingIsWritten) {
    Pick(0, 0);
    Pick(1, 3); // Disk D: its device does not exist
    dialog_->OnStart();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const std::string text = boxes_.ShownTexts()[0];
    EXPECT_NE(text.find("Disk D   Disk 4"), std::string::npos) << text;
    EXPECT_NE(text.find("/nonexistent/orvane-member"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(TheJob().memberSectors, 6000); // 3072000 bytes: the smaller of the two
}

TEST_F(MainDialogSelection, EnterEscAndTabDoNothing) {
    QComboBox* count = Combo("diskCountList");
    count->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(count, Qt::Key_Escape);
    QTest::keyClick(count, Qt::Key_Return);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    QTest::keyClick(count, Qt::Key_Tab);
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), 0);
    EXPECT_EQ(QApplication::focusWidget(), count);
}

TEST_F(MainDialogSelection, WindowCommandsSixteenToThirtyOneOpenTheAboutBox) {
    for (int command : {16, 31}) {
        QString title;
        WhenModal<QDialog>([&title](QDialog* about) {
            title = about->windowTitle();
            about->reject();
        });
        ModalWatchdog watchdog;
        dialog_->OnSysCommand(command);
        EXPECT_EQ(title, "About Orvane For RAID 5") << command;
    }
}

} // namespace
} // namespace orvane::test
