/*
 * Checks the install path screen and the folder choosers it opens. Each fixture test first writes
 * an earlier FilePath and the English startup values, then builds, initialises and shows an
 * InstallPathDialog over the build folder. Message boxes are scripted, so a test reads what was
 * shown and queues answers instead of clicking. A chooser runs modally inside its own exec(), so
 * OnNextFileDialog arms a polling timer before the click that opens one and acts on it from inside
 * that loop. The other tests call ProposedInstallPath, BrowseButtonGeometry, BrowseForFolder and
 * LegacyFolderDialog::FolderOfAcceptedFile directly.
 */
#include "BrowseButton.h"
#include "BrowseEdit.h"
#include "BrowseForFolder.h"
#include "InstallFileTable.h"
#include "InstallPathDialog.h"
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "LayoutChecks.h"
#include "LegacyFolderDialog.h"
#include "MessageBinding.h"
#include "SetupTestSupport.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

// The quit box must show exactly this text, 25 trailing blanks included; the check compares whole
// strings, so different padding fails QuittingAsksAndTouchesNothing.
const std::string kQuitQuestion = "Do you want to quit from Setup?" + std::string(25, ' ');

// Runs action on the next folder chooser as soon as it is up (modal), from the event loop
// that the chooser's exec() runs.
void OnNextFileDialog(std::function<void(QFileDialog*)> action) {
    // The timer has no parent and lives until deleteLater. It must be armed before the click that
    // opens the chooser, because that click returns only after the chooser closes. Its 10 ms ticks
    // are then served by the chooser's own event loop.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A tick that finds no chooser yet, or a chooser not yet shown, is skipped, and polling
        // goes on.
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopping and scheduling deletion before the action means each call handles one chooser
        // only. The deletion waits for the event loop, so the timer still exists while action
        // runs.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start(10);
}

// The folder of the built message library and its catalogues: the folder setup runs from.
std::string SetupFolderOfTheBuild() {
    return ParentFolder(test::BuiltLibrary());
}

class PathDialogTest : public testing::Test {
protected:
    // The earlier FilePath is written before WriteStartupValues, whose RecordBefore supplies the
    // proposed path. ProposedInstallPath turns that path into the default, so every test starts
    // from the default path.
    void SetUp() override {
        test::WriteRecordValue("FilePath", "/earlier/Orvane for RAID 5");
        before_ = WriteStartupValues(SetupFolderOfTheBuild(), "English");
        dialog_ = MakeDialog(ProposedInstallPath(before_.FilePath()));
        // Initialise must succeed before show. Tests that replace dialog_ repeat the same three
        // steps.
        ASSERT_TRUE(dialog_->Initialise());
        dialog_->show();
    }

    std::unique_ptr<InstallPathDialog> MakeDialog(const std::string& proposed) {
        return std::make_unique<InstallPathDialog>(binding_, SetupFolderOfTheBuild(), proposed);
    }
    QString PathText() const {
        return dialog_->findChild<QLabel*>(QStringLiteral("pathText"))->text();
    }
    BrowseEdit* Edit() const {
        return dialog_->findChild<BrowseEdit*>(QStringLiteral("pathChoiceEdit"));
    }
    QPushButton* Button(const char* name) const {
        return dialog_->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // Members are built in this order and destroyed in reverse. The test root exists before
    // anything touches the record, and dialog_, built with binding_, is destroyed first.
    test::TestRoot root_;
    ScriptedMessageBoxes boxes_;
    MessageBinding binding_;
    RecordBefore before_;
    std::unique_ptr<InstallPathDialog> dialog_;
};

TEST_F(PathDialogTest, StartsWithTheDefaultPathAndABoundLibrary) {
    EXPECT_EQ(PathText().toStdString(), folders::ProgramFilesFolder() + "/Orvane for RAID 5");
    EXPECT_EQ(dialog_->InstallPath(), DefaultInstallPath());
    EXPECT_TRUE(binding_.IsBound());
    EXPECT_EQ(binding_.messageBase, 6);
    EXPECT_FALSE(Edit()->isVisible()) << "the browse field itself stays hidden";
    EXPECT_FALSE(Button("cancelButton")->isVisible());
    EXPECT_TRUE(Button("nextButton")->isDefault());
    EXPECT_EQ(Button("browseButton")->text(), "Browse");
    EXPECT_TRUE(Button("browseButton")->isVisible());
    EXPECT_TRUE(boxes_.Shown().empty());
    // An empty string means the layout checks found no overlapping controls and no clipped text.
    EXPECT_EQ(orvane::test::Lines(orvane::test::Overlaps(dialog_.get())), "");
    EXPECT_EQ(orvane::test::Lines(orvane::test::TextsThatDoNotFit(dialog_.get())), "");
}

// Setup run again proposes the folder the product is installed in, not the default.
TEST_F(PathDialogTest, ProposesTheFolderOfAnEarlierInstallation) {
    const std::string earlier = root_ / "srv/Tools/Orvane for RAID 5";
    test::MakeFolders(earlier);
    // Only an existing folder is kept. A missing folder, an empty value and a file inside an
    // existing folder all give the default.
    EXPECT_EQ(ProposedInstallPath(earlier), earlier);
    EXPECT_EQ(ProposedInstallPath(root_ / "gone"), DefaultInstallPath());
    EXPECT_EQ(ProposedInstallPath(""), DefaultInstallPath());
    EXPECT_EQ(ProposedInstallPath(earlier + "/TervixEnglish.dat"), DefaultInstallPath());
    auto dialog = MakeDialog(earlier);
    ASSERT_TRUE(dialog->Initialise());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("pathText"))->text().toStdString(),
              earlier);
}

TEST(BrowseButtonTest, GrowsWithTheFieldsHeight) {
    // x starts one pixel right of the field (0+100+1 = 101, 5+10+1 = 16, 11+249+1 = 261). y and
    // height are the field's. The width is 35 plus a part that grows with height: height 9 adds 7,
    // 24 adds 19 and 40 adds 32.
    EXPECT_EQ(BrowseButtonGeometry(QRect(0, 0, 100, 40)), QRect(101, 0, 35 + 32, 40));
    EXPECT_EQ(BrowseButtonGeometry(QRect(5, 7, 10, 9)), QRect(16, 7, 35 + 7, 9));
    EXPECT_EQ(BrowseButtonGeometry(QRect(11, 45, 249, 24)), QRect(261, 45, 35 + 19, 24));
}

TEST_F(PathDialogTest, NextOnAnExistingFolderGoesAhead) {
    // The folder already exists, so accepting has nothing to create and no box appears.
    test::MakeFolders(dialog_->InstallPath());
    dialog_->accept();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(PathDialogTest, NextMakesTheFolderAndTheProgramFilesFolderAboveIt) {
    // Neither Program Files nor the default folder exists yet. Return reaches Next as the default
    // button, and both levels are made.
    ASSERT_FALSE(test::Exists(folders::ProgramFilesFolder()));
    QTest::keyClick(dialog_.get(), Qt::Key_Return);
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_TRUE(IsFolder(DefaultInstallPath()));
}

TEST_F(PathDialogTest, NextWithAMissingParentPutsTheDefaultBack) {
    // The wanted folder has three missing levels above it. Next then fails: an error box appears,
    // the dialog stays up, the path is reset to the default, and nothing is created under no.
    const std::string wanted = root_ / "no/such/parent/Orvane for RAID 5";
    dialog_ = MakeDialog(wanted);
    ASSERT_TRUE(dialog_->Initialise());
    dialog_->show();
    Button("nextButton")->click();

    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Unable to create directory. Select another path or use default path.");
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes_.Shown()[0].caption, "Orvane");
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(dialog_->InstallPath(), DefaultInstallPath());
    EXPECT_EQ(PathText().toStdString(), DefaultInstallPath());
    EXPECT_FALSE(test::Exists(root_ / "no"));
}

TEST_F(PathDialogTest, NextOnAFileInThePathsPlaceSaysSo) {
    // A plain file where the folder should be counts as a failure to create it and gives the same
    // box as a missing parent.
    test::WriteText(dialog_->InstallPath(), "a file, not a folder");
    dialog_->accept();
    EXPECT_EQ(boxes_.ShownTexts(),
              std::vector<std::string>{
                  "Unable to create directory. Select another path or use default path."});
    EXPECT_TRUE(dialog_->isVisible());
}

// Quitting asks first; neither answer touches the record or a file of the folder setup runs
// from (the run restores the record; only the self-extracting package removes its own
// temporary folder).
TEST_F(PathDialogTest, QuittingAsksAndTouchesNothing) {
    const std::string unpacked = root_ / "unpacked";
    test::FillStagingFolder(unpacked);
    // Escape and close each ask once, giving two boxes. With no answer queued, neither box quits,
    // so the dialog stays up.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    dialog_->close();
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    for (const MessageBoxRecord& box : boxes_.Shown()) {
        EXPECT_EQ(box.text, kQuitQuestion);
        EXPECT_EQ(box.caption, "Setup for Orvane RAID 5");
        EXPECT_EQ(box.icon, BoxIcon::Question);
        EXPECT_EQ(box.buttons, BoxButtons::YesNo);
    }
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_FALSE(dialog_->QuitConfirmed());

    // A queued Yes makes the next Escape quit, and the dialog is rejected and hidden. FilePath
    // still holds the catalogue path that WriteStartupValues left, and every file of the install
    // table stays in the unpacked folder.
    boxes_.QueueAnswer(BoxAnswer::Yes);
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog_->QuitConfirmed());
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    EXPECT_EQ(test::RecordValue("FilePath"), StartupCataloguePath(SetupFolderOfTheBuild()));
    for (const InstallFileRow& row : kInstallFileTable)
        EXPECT_TRUE(test::Exists(unpacked + "/" + std::string(row.name))) << row.name;
}

TEST_F(PathDialogTest, BrowsingFormsThePathAndACancelChangesNothing) {
    const std::string apps = root_ / "Apps";
    test::MakeFolders(apps);
    // The chooser must be a folders-only directory chooser with this title. Accepting it in Apps
    // puts Apps in the hidden field and forms the install path by appending the product folder
    // name.
    OnNextFileDialog([&apps](QFileDialog* chooser) {
        EXPECT_EQ(chooser->windowTitle(), "Please specify a folder for Copying...");
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
        chooser->setDirectory(QString::fromStdString(apps));
        static_cast<QDialog*>(chooser)->accept(); // what the Choose or Save button does
    });
    Button("browseButton")->click();
    EXPECT_EQ(Edit()->text().toStdString(), apps);
    EXPECT_EQ(dialog_->InstallPath(), apps + "/Orvane for RAID 5");
    EXPECT_EQ(PathText().toStdString(), apps + "/Orvane for RAID 5");

    // The second chooser opens where the first choice was; cancelling it keeps that choice.
    std::string openedAt;
    // The second chooser only reports the folder it opened in and is then cancelled. If no chooser
    // appears, openedAt stays empty and the next check fails.
    OnNextFileDialog([&openedAt](QFileDialog* chooser) {
        openedAt = chooser->directory().absolutePath().toStdString();
        chooser->reject();
    });
    Button("browseButton")->click();
    EXPECT_EQ(openedAt, apps);
    EXPECT_EQ(Edit()->text().toStdString(), apps);
    EXPECT_EQ(dialog_->InstallPath(), apps + "/Orvane for RAID 5");
    EXPECT_EQ(PathText().toStdString(), apps + "/Orvane for RAID 5");
}

TEST_F(PathDialogTest, ACancelledFirstChooserKeepsTheDefaultPath) {
    // Cancelling the first chooser, with no earlier choice, keeps the default path set in SetUp.
    OnNextFileDialog([](QFileDialog* chooser) { chooser->reject(); });
    Button("browseButton")->click();
    EXPECT_EQ(dialog_->InstallPath(), DefaultInstallPath());
    EXPECT_EQ(PathText().toStdString(), DefaultInstallPath());
}

TEST(LegacyFolderDialogTest, ChoosesTheFolderItWasAcceptedIn) {
    test::TestRoot root;
    test::MakeFolders(root / "Data/Sub");
    test::WriteText(root / "Data/file.txt", "a file the chooser does not list");
    bool fileControlsHidden = false;
    // The legacy chooser must be in save mode with its file name field and type list hidden. It is
    // accepted with Data as its directory.
    OnNextFileDialog([&](QFileDialog* chooser) {
        fileControlsHidden =
            chooser->acceptMode() == QFileDialog::AcceptSave &&
            !chooser->findChild<QWidget*>(QStringLiteral("fileNameEdit"))->isVisible() &&
            !chooser->findChild<QWidget*>(QStringLiteral("fileTypeCombo"))->isVisible();
        chooser->setDirectory(QString::fromStdString(root / "Data"));
        static_cast<QDialog*>(chooser)->accept(); // what the Choose or Save button does
    });
    std::string path = root / "Data";
    // On accept it returns 1 and writes the chosen folder back into path. On cancel it returns 0
    // and path keeps its value.
    ASSERT_EQ(BrowseForFolder(path, nullptr, 1, "Pick"), 1);
    EXPECT_EQ(path, root / "Data");
    EXPECT_TRUE(fileControlsHidden);

    OnNextFileDialog([](QFileDialog* chooser) { chooser->reject(); });
    EXPECT_EQ(BrowseForFolder(path, nullptr, 1, "Pick"), 0);
    EXPECT_EQ(path, root / "Data");
}

TEST(LegacyFolderDialogTest, CutsTheAcceptedNameBeforeItsLastSeparator) {
    // A name directly under the root keeps the root itself, giving / rather than an empty string.
    EXPECT_EQ(LegacyFolderDialog::FolderOfAcceptedFile("/data/Apps/Junk"), "/data/Apps");
    EXPECT_EQ(LegacyFolderDialog::FolderOfAcceptedFile("/Junk"), "/");
}

} // namespace
} // namespace orvane::setup
