// The main dialog driven as a user would: start-up, placing disks with the mouse and with the
// keyboard, the parameter lists, Clear List and a new disk count, the help and the About box.

#include "LayoutChecks.h"
#include "LoopDevice.h"
#include "MainDialogFixture.h"
#include "engineui/ImageSaveDialog.h"
#include "mainwindow/AboutDialog.h"
#include "mainwindow/HelpWindow.h"
#include "mainwindow/StartValidation.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

namespace orvane::test {
namespace {

using MainDialogStartUp = MainDialogFixture;

// With no install record written, Initialise returns 0 rather than std::nullopt, and the start-up
// ends after exactly one box, an error that names the installation.
TEST_F(MainDialogStartUp, EndsWithoutAnInstallRecord) {
    EXPECT_EQ(dialog_->Initialise(), 0);
    EXPECT_EQ(boxes_.ShownTexts(), std::vector<std::string>{"Orvane is not installed properly"});
    EXPECT_EQ(boxes_.Shown().at(0).icon, BoxIcon::Error);
}

// The install record is present but no probe was staged: Initialise again returns 0, and the only
// box names the probe program.
TEST_F(MainDialogStartUp, EndsWhenTheProbeIsMissing) {
    WriteInstallRecord();
    EXPECT_EQ(dialog_->Initialise(), 0);
    EXPECT_EQ(boxes_.ShownTexts(),
              std::vector<std::string>{"DriveSurvey.exe is missing or corrupted"});
}

// The disk numbers 0, 2 and 5 have gaps on purpose: the lists must carry each probe number as data
// and must not rely on an entry's position.
TEST_F(MainDialogStartUp, ThreeDisksOfferOneCountAndThreeEmptySlots) {
    InstallWithDisks({{0, "Maxtor 6Y080", 80000000000, ""},
                      {2, "WDC WD800 two words", 1073741824, ""},
                      {5, "ST380011A", 80026361856, ""}});
    ASSERT_EQ(dialog_->Initialise(), std::nullopt);
    EXPECT_EQ(dialog_->InstallFolder(), install_.Path());

    // Three disks allow only one array size, so the count list offers just "3".
    QComboBox* count = Combo("diskCountList");
    ASSERT_EQ(count->count(), 1);
    EXPECT_EQ(count->itemText(0), "3");
    // The chooser names each disk with its size; the disk number is the entry's data.
    QComboBox* chooser = Combo("diskChooser");
    // Entry 1 is disk 2, whose 1073741824 bytes are exactly 1024^3 and are shown as "1.0 GiB". Its
    // tooltip is the path that the fixture holds for that disk, and the chooser stays hidden until
    // a slot is clicked.
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(1), "WDC WD800 two words   Disk 2   (1.0 GiB)");
    EXPECT_EQ(chooser->itemData(1).toInt(), 2);
    EXPECT_EQ(chooser->itemData(2, Qt::ToolTipRole).toString().toStdString(), devices_[5]);
    EXPECT_TRUE(chooser->isHidden());

    // The slots are rows labelled from one ("Drive 3" is row 2), with the chosen disk and its size
    // beside each label.
    QTableWidget* list = MemberList();
    ASSERT_EQ(list->rowCount(), 3);
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), "Drive Number");
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), "Disk Number");
    EXPECT_EQ(list->horizontalHeaderItem(2)->text(), "Size");
    EXPECT_EQ(list->item(2, 0)->text(), "Drive 3");
    // A -1 in Slots marks an empty slot. Every slot starts empty.
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));

    // A software array uses 128-sector blocks: the list shows that, with its unit.
    EXPECT_EQ(Combo("blockSizeList")->currentText(), "128 (64 KiB)");
    // Before any disk is placed, only the count list can be changed. The type and block lists wait
    // for a first disk, and the level list is hidden because it is fixed at RAID 5.
    EXPECT_TRUE(count->isEnabled());
    EXPECT_FALSE(Combo("raidTypeList")->isEnabled());
    EXPECT_FALSE(Combo("blockSizeList")->isEnabled());
    EXPECT_TRUE(Combo("raidLevelList")->isHidden());
    EXPECT_EQ(Combo("raidLevelList")->currentText(), "RAID 5");
    // Start is disabled and Clear List is hidden while nothing is placed. The step header shows
    // step 1, and no box has appeared.
    EXPECT_FALSE(Child<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("clearListButton")->isHidden());
    EXPECT_EQ(ShownStep(), 1);
    EXPECT_TRUE(boxes_.Shown().empty());
}

// Two disks cannot form a three-member array, so no count is offered and no slot rows are made.
TEST_F(MainDialogStartUp, FewerThanThreeDisksLeaveEverythingEmpty) {
    InstallWithDisks({{0, "A", 1024, ""}, {1, "B", 1024, ""}});
    ASSERT_EQ(dialog_->Initialise(), std::nullopt);
    EXPECT_EQ(Combo("diskCountList")->count(), 0);
    EXPECT_EQ(MemberList()->rowCount(), 0);
}

// Five disks with gaps in their numbers and three sizes. The window is also activated, because the
// focus and key tests below need an active window and not just an exposed one.
class MainDialogSelection : public MainDialogFixture {
protected:
    void SetUp() override {
        InstallWithDisks({{0, "Disk A", 4096000, ""},
                          {1, "Disk B", 2048000, ""},
                          {3, "Disk C", 3072000, ""},
                          {4, "Disk D", 3072000, ""},
                          {7, "Disk E", 3072000, ""}});
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        dialog_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
    }

    // Returns the cell centre in viewport coordinates, which is where QTest clicks on the viewport
    // land.
    QPoint CellCentre(int row, int column) {
        QTableWidget* list = MemberList();
        return list->visualRect(list->model()->index(row, column)).center();
    }

    QPushButton* Start() { return Child<QPushButton>("startButton"); }
};

// Only a click in the disk column opens the chooser. A click on the label column just records the
// cell, and a click on empty space below the rows resets the row to -1.
TEST_F(MainDialogSelection, ClicksRecordTheCellAndOpenTheChooserOverIt) {
    QTableWidget* list = MemberList();
    QComboBox* chooser = Combo("diskChooser");

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(0, 0));
    EXPECT_EQ(dialog_->EditRow(), 0);
    EXPECT_EQ(dialog_->EditCol(), 0);
    EXPECT_TRUE(chooser->isHidden());

    // A point 20 pixels under the bottom of the last of the three rows, so the click hits no cell.
    const QRect below(0, list->visualRect(list->model()->index(2, 1)).bottom() + 20, 10, 10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below.center());
    EXPECT_EQ(dialog_->EditRow(), -1);
    EXPECT_TRUE(chooser->isHidden());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(1, 1));
    EXPECT_EQ(dialog_->EditRow(), 1);
    EXPECT_EQ(dialog_->EditCol(), 1);
    ASSERT_TRUE(chooser->isVisible());
    EXPECT_TRUE(chooser->hasFocus());
    // The chooser covers the disk and size cells of the row together. Its top-left is mapped from
    // viewport coordinates to dialog coordinates, and it is one pixel wider than the joined cells.
    const QRect cells = list->visualRect(list->model()->index(1, 1))
                            .united(list->visualRect(list->model()->index(1, 2)));
    EXPECT_EQ(chooser->geometry().topLeft(),
              list->viewport()->mapTo(dialog_.get(), cells.topLeft()));
    EXPECT_EQ(chooser->width(), cells.width() + 1);
    EXPECT_FALSE(chooser->view()->isVisible()) << "a click on the slot does not open the list";

    // Losing the focus to another control hides it again.
    Combo("diskCountList")->setFocus(Qt::OtherFocusReason);
    // The short wait lets the focus change be delivered before the chooser's visibility is
    // checked.
    QTest::qWait(20);
    EXPECT_TRUE(chooser->isHidden());
}

// The point 8 pixels in from the right edge falls on the arrow. This first click must drop the
// list open without choosing an entry.
TEST_F(MainDialogSelection, TheFirstClickOnTheChoosersArrowOpensItsList) {
    QTest::mouseClick(MemberList()->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    QComboBox* chooser = Combo("diskChooser");
    ASSERT_TRUE(chooser->isVisible());
    QTest::mouseClick(chooser, Qt::LeftButton, {},
                      QPoint(chooser->width() - 8, chooser->height() / 2));
    QTest::qWait(20);
    ASSERT_TRUE(chooser->view()->isVisible());
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1})) << "opening the list chooses nothing";

    // A click on an entry chooses it (the list ignores a release that comes too soon after
    // it opened, as the end of a press on the arrow).
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QAbstractItemView* view = chooser->view();
    // findData(3) finds the row of disk 3 by its data, not by its text, so the click hits disk 3
    // whatever order the list uses.
    const QModelIndex disk = view->model()->index(chooser->findData(3), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(disk).center());
    QTest::qWait(20);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({3, -1, -1}));
    EXPECT_TRUE(chooser->isHidden());
}

// Disk C has 3072000 bytes, which is 2.93 MiB and shows as "2.9 MiB". Placing it enables the type
// list and shows Clear List.
TEST_F(MainDialogSelection, TheControlsFollowTheSlots) {
    QPushButton* clear = Child<QPushButton>("clearListButton");
    Pick(0, 3);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({3, -1, -1}));
    EXPECT_EQ(MemberList()->item(0, 1)->text(), "Disk C   Disk 3");
    EXPECT_EQ(MemberList()->item(0, 1)->toolTip().toStdString(), devices_[3]);
    EXPECT_EQ(MemberList()->item(0, 2)->text(), "2.9 MiB");
    EXPECT_TRUE(Combo("raidTypeList")->isEnabled());
    EXPECT_FALSE(clear->isHidden());
    // One disk of three is not an array yet: Start waits, the header stays at step 1.
    EXPECT_FALSE(Start()->isEnabled());
    EXPECT_EQ(ShownStep(), 1);

    // A second disk makes two members of three, which is enough for RAID 5. Start becomes enabled
    // and the header moves to step 2.
    Pick(2, 0);
    EXPECT_TRUE(Start()->isEnabled()) << "one slot of a RAID 5 may stay empty";
    EXPECT_EQ(ShownStep(), 2);

    // Clear List and a new count empty the slots and take Start and the step back.
    const std::function<void()> emptyings[] = {
        [this] { dialog_->OnClearList(); },
        [this] {
            // With five disks the counts are 3, 4 and 5, so index 2 is five slots. The chooser
            // still lists all five disks after either way of emptying.
            Combo("diskCountList")->setCurrentIndex(2); // 5 disks
            dialog_->OnDiskCountChange();
        }};
    for (const auto& empty : emptyings) {
        Pick(0, 3);
        Pick(1, 0);
        ASSERT_TRUE(Start()->isEnabled());
        empty();
        for (const std::optional<DiskNumber>& slot : dialog_->SlotDisks())
            EXPECT_FALSE(slot.has_value());
        EXPECT_FALSE(Start()->isEnabled());
        EXPECT_FALSE(Combo("raidTypeList")->isEnabled());
        EXPECT_TRUE(clear->isHidden());
        EXPECT_EQ(ShownStep(), 1);
        EXPECT_EQ(Combo("diskChooser")->count(), 5);
    }
    EXPECT_EQ(MemberList()->rowCount(), 5);
    EXPECT_EQ(Combo("diskCountList")->count(), 3);
}

// Disk 3 is refused in slot 1 because slot 0 holds it, and it is refused again when picked into
// slot 0 itself. Each refusal shows an information box, and the slots stay as they were.
TEST_F(MainDialogSelection, ADiskIsRefusedInASecondSlotAndAgainInItsOwn) {
    Pick(0, 3);
    Pick(1, 3);
    Pick(0, 3);
    EXPECT_EQ(boxes_.ShownTexts(),
              (std::vector<std::string>(
                  2, "You have already selected this disk. Select some other disk.")));
    EXPECT_EQ(boxes_.Shown().at(0).icon, BoxIcon::Information);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({3, -1, -1}));
}

TEST_F(MainDialogSelection, TheBlockSizeListShowsWhatTheArrayTypeUses) {
    QComboBox* type = Combo("raidTypeList");
    QComboBox* blocks = Combo("blockSizeList");
    // With one disk of three, OnStart reads the parameters into the job and then stops at the
    // slots, so the job fields can be checked without any copy starting.
    Pick(0, 0); // one disk of three: Start captures the parameters, then refuses the slots

    type->setCurrentIndex(1); // H/W RAID
    dialog_->OnTypeChange();
    EXPECT_TRUE(blocks->isEnabled());
    // The hardware list is looked up by data: 512 sectors of 512 bytes is 256 KiB, which is the
    // text checked next.
    blocks->setCurrentIndex(blocks->findData(512));
    dialog_->OnBlockSizeChange();
    EXPECT_EQ(blocks->currentText(), "512 (256 KiB)");
    dialog_->OnStart();
    EXPECT_EQ(dialog_->Job().layoutKind, 1);
    EXPECT_EQ(dialog_->Job().blockSectors, 512u);
    EXPECT_EQ(dialog_->Job().dataStartSector, 0u);

    // Choosing software locks the list at 128 sectors (64 KiB), with data from sector 63 and the
    // left-symmetric layout. The job takes these values, not the 512 that was chosen before.
    type->setCurrentIndex(0); // S/W RAID: 128 sectors from sector 63, whatever was chosen
    dialog_->OnTypeChange();
    EXPECT_FALSE(blocks->isEnabled());
    EXPECT_EQ(blocks->currentText(), "128 (64 KiB)");
    dialog_->OnStart();
    EXPECT_EQ(dialog_->Job().blockSectors, 128u);
    EXPECT_EQ(dialog_->Job().dataStartSector, 63u);
    EXPECT_EQ(dialog_->Job().parityLayout, ParityLayout::LeftSymmetric);

    // Switching back restores the hardware choice of 512 that was made before.
    type->setCurrentIndex(1); // the hardware choice comes back
    dialog_->OnTypeChange();
    EXPECT_EQ(blocks->currentText(), "512 (256 KiB)");
}

// Slot 1 stays empty, so the job holds kBlankMember between disk 7 and disk 1.
TEST_F(MainDialogSelection, StartFillsTheJobFromTheSlotsDiskNumbers) {
    Pick(0, 7);
    Pick(2, 1);
    // The job itself is not wanted here: the save dialog is cancelled and the job abandoned.
    boxes_.QueueAnswer(BoxAnswer::Yes);
    // The save dialog is rejected as soon as it opens, and a Yes is queued for any box that the
    // cancel brings up.
    WhenModal<ImageSaveDialog>([](ImageSaveDialog* save) { save->reject(); });
    ModalWatchdog watchdog;
    dialog_->OnStart();
    const ArrangementJob& job = dialog_->Job();
    EXPECT_EQ(job.members[0], 7);
    EXPECT_EQ(job.members[1], kBlankMember);
    EXPECT_EQ(job.members[2], 1);
    // Disk 7 has 3072000 bytes and disk 1 has 2048000. The job uses the smaller size: 2048000 /
    // 512 = 4000 sectors.
    EXPECT_EQ(job.memberSectors, 4000); // 2048000 bytes: the smaller of the two
}

// The file of disk 4 is deleted after it was placed. Start must report it in one box that gives
// the slot's text, the path and the system's "No such file or directory".
TEST_F(MainDialogSelection, AMemberThatCannotBeReadStopsStartBeforeAnythingIsWritten) {
    Pick(0, 0);
    Pick(1, 4);
    ASSERT_EQ(::unlink(devices_[4].c_str()), 0);
    dialog_->OnStart();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const std::string text = boxes_.ShownTexts()[0];
    EXPECT_NE(text.find("Disk D   Disk 4"), std::string::npos) << text;
    EXPECT_NE(text.find(devices_[4]), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

// A member whose path leads elsewhere by the time Start is pressed: another file, a link to
// one, a FIFO (which must not hang Start). Each is refused before anything is opened for
// writing.
struct Replacement {
    // The name is used as the test name, replace swaps the file at the listed path, and says is
    // the phrase the box must contain.
    const char* name;
    void (*replace)(const std::string& path, const std::string& other);
    const char* says;
};

class MemberReplaced : public MainDialogSelection,
                       public testing::WithParamInterface<Replacement> {};

// Slot 1's file is replaced after both disks were placed. The single error box must give the
// expected phrase and the listed path.
TEST_P(MemberReplaced, StartRefusesIt) {
    Pick(0, 0);
    Pick(1, 1);
    const std::string other = scratch_.File("other.img");
    std::ofstream(other) << "someone else's data";
    GetParam().replace(devices_[1], other);
    dialog_->OnStart();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.ShownTexts()[0].find(GetParam().says), std::string::npos)
        << boxes_.ShownTexts()[0];
    EXPECT_NE(boxes_.ShownTexts()[0].find(devices_[1]), std::string::npos);
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, MemberReplaced,
    testing::Values(Replacement{"AnotherFile",
                                [](const std::string& path, const std::string& other) {
                                    // Renaming over the path keeps the same name but gives it a
                                    // different file, which is what the identity check must catch.
                                    ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
                                },
                                "is not the file or device the disk probe listed"},
                    Replacement{"ALinkToAnotherFile",
                                [](const std::string& path, const std::string& other) {
                                    ASSERT_EQ(::unlink(path.c_str()), 0);
                                    ASSERT_EQ(::symlink(other.c_str(), path.c_str()), 0);
                                },
                                "is not the file or device the disk probe listed"},
                    Replacement{"AFifo",
                                [](const std::string& path, const std::string&) {
                                    // Opening a FIFO for reading without O_NONBLOCK blocks until a
                                    // writer appears, so Start has to recognise it without waiting
                                    // on such an open.
                                    ASSERT_EQ(::unlink(path.c_str()), 0);
                                    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                },
                                "is neither a disk nor an image file"}),
    [](const testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

// Two disks of the list that are one image under two names: Start refuses them, naming both,
// before anything is asked or read (the walk would take the one image for two members).
struct SecondName {
    // The name is used as the test name.
    const char* name;
    // Makes a second name for image at `second` (or returns another path it made); empty when
    // this machine cannot (a loop device needs root).
    std::string (*make)(const std::string& image, const std::string& second,
                        std::unique_ptr<LoopDevice>& loop);
};

// This is built on the bare fixture because each case makes its own disk list from the paths it
// creates.
class MainDialogSameDisk : public MainDialogFixture,
                           public testing::WithParamInterface<SecondName> {};

TEST_P(MainDialogSameDisk, StartRefusesThemNamingBoth) {
    const std::string image = scratch_.File("a.img");
    std::ofstream(image).close();
    // truncate gives the empty file its 4096000 bytes, matching the size listed for each name.
    ASSERT_EQ(::truncate(image.c_str(), 4096000), 0);
    std::unique_ptr<LoopDevice> loop;
    const std::string second = GetParam().make(image, scratch_.File("b.img"), loop);
    if (second.empty())
        GTEST_SKIP() << "no loop device here";
    InstallWithDisks({{0, "Disk A", 4096000, image},
                      {1, "Disk B", 4096000, second},
                      {3, "Disk C", 4096000, ""}});
    ASSERT_EQ(dialog_->Initialise(), std::nullopt);
    dialog_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    // Called without changing the index, it builds the slots for the only count three disks allow.
    dialog_->OnDiskCountChange(); // three slots
    // Disk C fills slot 0, so the two names of the one image sit in slots 1 and 2 and Start sees
    // both.
    Pick(0, 3);
    Pick(1, 0);
    Pick(2, 1);
    dialog_->OnStart();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const std::string text = boxes_.ShownTexts()[0];
    EXPECT_NE(text.find("are the same disk or file"), std::string::npos) << text;
    EXPECT_NE(text.find(image), std::string::npos) << text;
    EXPECT_NE(text.find(second), std::string::npos) << text;
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MainDialogSameDisk,
    testing::Values(SecondName{"HardLink",
                               [](const std::string& image, const std::string& second,
                                  std::unique_ptr<LoopDevice>&) {
                                   // A hard link is a second directory entry for the same inode,
                                   // so the two paths differ but open the same file.
                                   EXPECT_EQ(::link(image.c_str(), second.c_str()), 0);
                                   return second;
                               }},
                    SecondName{"SymbolicLink",
                               [](const std::string& image, const std::string& second,
                                  std::unique_ptr<LoopDevice>&) {
                                   EXPECT_EQ(::symlink(image.c_str(), second.c_str()), 0);
                                   return second;
                               }},
                    SecondName{"LoopDevice",
                               [](const std::string& image, const std::string&,
                                  std::unique_ptr<LoopDevice>& loop) {
                                   // Attaching a loop device needs root. The empty string makes
                                   // the test skip.
                                   if (::geteuid() != 0)
                                       return std::string();
                                   // The device is kept in the caller's pointer, so it stays
                                   // attached until the test ends.
                                   loop = std::make_unique<LoopDevice>(image);
                                   return loop->Path();
                               }}),
    [](const testing::TestParamInfo<SecondName>& info) { return std::string(info.param.name); });

// Start is enabled here, so a default button taking Enter would press it. Esc, Return and Enter
// are sent both to the focused count list and to the dialog, and none of them may close it, set a
// result or start anything.
TEST_F(MainDialogSelection, EnterAndEscNeitherPressAButtonNorClose) {
    Pick(0, 0);
    Pick(1, 1);
    ASSERT_TRUE(Start()->isEnabled());
    QComboBox* count = Combo("diskCountList");
    count->setFocus(Qt::OtherFocusReason);
    for (QWidget* target : std::initializer_list<QWidget*>{count, dialog_.get()}) {
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
    }
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), 0);
    EXPECT_TRUE(boxes_.Shown().empty()) << "Start was not pressed";
}

TEST_F(MainDialogSelection, TabAndShiftTabVisitTheAvailableControlsInOrder) {
    // Controls that are disabled or hidden before any disk is placed are not in the chain, so only
    // the count list, the slots and Exit are visited.
    EXPECT_EQ(TabChain(Combo("diskCountList")),
              (QStringList{"diskCountList", "memberList", "exitButton"}));
    Pick(0, 0);
    Pick(1, 1);
    Combo("raidTypeList")->setCurrentIndex(1);
    dialog_->OnTypeChange();
    const QStringList all{"diskCountList",   "raidTypeList", "blockSizeList",
                          "memberList",      "detectButton", "openViewButton",
                          "clearListButton", "startButton",  "exitButton"};
    // Once two disks are placed and hardware is chosen, all nine controls are reachable in layout
    // order.
    EXPECT_EQ(TabChain(Combo("diskCountList")), all);
    QStringList backwards{"diskCountList",   "exitButton",     "startButton",
                          "clearListButton", "openViewButton", "detectButton",
                          "memberList",      "blockSizeList",  "raidTypeList"};
    // Going backwards from the count list wraps to Exit first and then runs the same order in
    // reverse.
    EXPECT_EQ(TabChain(Combo("diskCountList"), 30, true), backwards);
}

TEST_F(MainDialogSelection, TheKeyboardPlacesAndEmptiesDisks) {
    QTableWidget* list = MemberList();
    QComboBox* chooser = Combo("diskChooser");
    list->setFocus(Qt::TabFocusReason);
    // Down moves the cursor from row 0 to row 1, so the placement below goes into slot 1.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentRow(), 1);

    // Enter opens the chooser with its list; typing moves in the list and chooses nothing.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(chooser->isVisible());
    ASSERT_TRUE(chooser->view()->isVisible());
    // Typing only moves the highlight in the open list. The slot is filled only when Return is
    // pressed on the highlighted entry.
    QTest::keyClicks(chooser->view(), "Disk C");
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));
    QTest::keyClick(chooser->view(), Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, 3, -1}));
    EXPECT_TRUE(chooser->isHidden());
    // After a choice, the focus goes back to the slots and the cursor moves one row down.
    EXPECT_EQ(dialog_->focusWidget(), list) << "the focus goes back to the slots";
    EXPECT_EQ(list->currentRow(), 2) << "ready for the next slot";

    // Delete empties the slot under the cursor.
    QTest::keyClick(list, Qt::Key_Up);
    // Delete empties the slot under the cursor and clears its size cell as well.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));
    EXPECT_EQ(list->item(1, 2)->text(), "");
}

TEST_F(MainDialogSelection, TypingOrScrollingInAClosedChooserChoosesNothing) {
    QTest::mouseClick(MemberList()->viewport(), Qt::LeftButton, {}, CellCentre(0, 1));
    QComboBox* chooser = Combo("diskChooser");
    ASSERT_TRUE(chooser->isVisible());
    // Typing into the closed chooser opens its list but chooses nothing.
    QTest::keyClicks(chooser, "Disk B");
    EXPECT_TRUE(chooser->view()->isVisible()) << "typing opens the list";
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));
    QTest::keyClick(chooser->view(), Qt::Key_Escape);
    QTest::qWait(20);
    // Down is followed by Esc on the list view, the same as after the typing.
    QTest::keyClick(chooser, Qt::Key_Down);
    QTest::keyClick(chooser->view(), Qt::Key_Escape);
    QTest::qWait(20);
    // An angle delta of -120 is one wheel notch downwards in Qt's units, sent to the closed
    // chooser. It must not change the slot.
    QWheelEvent wheel(QPointF(5, 5), chooser->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chooser, &wheel);
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));
    // Esc leaves the slot as it was.
    QTest::keyClick(chooser, Qt::Key_Escape);
    EXPECT_TRUE(chooser->isHidden());
    EXPECT_EQ(dialog_->focusWidget(), MemberList());
    EXPECT_EQ(dialog_->SlotDisks(), Slots({-1, -1, -1}));
}

TEST_F(MainDialogSelection, HelpOpensFromF1AndFromTheAboutBox) {
    QTest::keyClick(dialog_.get(), Qt::Key_F1);
    // F1 on the dialog creates the help window as a child of the dialog, which is how findChild
    // finds it.
    auto* help = dialog_->findChild<HelpWindow*>();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->Browser()->toPlainText().contains("Placing the member disks"));
    help->close();

    QStringList buttons;
    WhenModal<AboutDialog>([&buttons](AboutDialog* about) {
        for (QAbstractButton* button : about->findChild<QDialogButtonBox*>()->buttons())
            buttons << button->text();
        EXPECT_EQ(about->windowTitle(), "About Orvane For RAID 5");
        // The help button is clicked while the About box is modal, and the box is then accepted so
        // that OnAbout returns.
        about->findChild<QPushButton*>("helpButton")->click();
        about->accept();
    });
    ModalWatchdog watchdog;
    dialog_->OnAbout();
    EXPECT_TRUE(buttons.contains("OK")) << buttons.join(',').toStdString();
    EXPECT_TRUE(buttons.contains("&Help")) << buttons.join(',').toStdString();
    // The pointer is the help window that F1 found, so this checks that the About box reopened
    // that same window.
    EXPECT_TRUE(help->isVisible()) << "Help in the About box opens the same window";
}

TEST_F(MainDialogSelection, AMissingHelpFileIsSaid) {
    // The help file is removed from the install folder, so OnHelp must show one box that names the
    // missing file.
    ASSERT_EQ(::unlink(install_.File("OrvaneHelp.chm").c_str()), 0);
    dialog_->OnHelp();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.ShownTexts()[0].find("OrvaneHelp.chm is missing"), std::string::npos);
}

} // namespace
} // namespace orvane::test
