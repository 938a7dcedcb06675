// The folder picker: caption and instruction, OK only for a local absolute folder, and OK
// running the folder validation, staying open on anything but a good folder.

#include "DialogDriver.h"
#include "engineui/DialogUserPrompts.h"
#include "engineui/FolderPicker.h"
#include "orvane/desktop/MessageBox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Both texts are compared verbatim with the window title and the instruction label.
constexpr const char* kCaption = "Select";
constexpr const char* kInstruction = "Select folder to create next file...";

// Returns the first accept-role button as a QPushButton, or nullptr if the box has none.
QPushButton* OkButton(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

QLineEdit* NameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

// Types the folder into the focused name field and clicks OK, as a user would (a disabled OK
// takes no click). Typing selects the folder in the browser, and only with the focus in the
// field does the browser let go of what was selected before.
void ChooseFolder(FolderPicker* picker, const QString& folder) {
    picker->activateWindow();
    // If the window never becomes active, this is reported, but the typing still goes ahead.
    EXPECT_TRUE(QTest::qWaitForWindowActive(picker));
    NameEdit(picker)->setFocus();
    NameEdit(picker)->setText(folder);
    QTest::mouseClick(OkButton(picker), Qt::LeftButton);
}

// Each test gets a fresh temporary folder and fresh scripted boxes, so queued answers and recorded
// boxes never carry over from one test to the next.
class FolderPickerTest : public ::testing::Test {
protected:
    test::ModalWatchdog watchdog;
    QTemporaryDir dir;
    ScriptedMessageBoxes boxes;
    DialogUserPrompts prompts;
};

TEST_F(FolderPickerTest, ShowsCaptionInstructionAndTheInitialFolder) {
    FolderPicker picker(kCaption, kInstruction, dir.path(), prompts);
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        EXPECT_EQ(p->windowTitle(), kCaption);
        const auto* instruction = p->findChild<QLabel*>("instructionText");
        ASSERT_NE(instruction, nullptr);
        EXPECT_EQ(instruction->text(), kInstruction);
        EXPECT_TRUE(instruction->isVisible());
        const auto* browser = p->findChild<QSplitter*>("splitter");
        ASSERT_NE(browser, nullptr);
        // The instruction must sit wholly above the browser, with its bottom edge higher than the
        // splitter's top edge.
        EXPECT_LT(instruction->geometry().bottom(), browser->geometry().top());
        EXPECT_EQ(p->directory().absolutePath(), dir.path());
        EXPECT_EQ(OkButton(p)->text(), "OK");
        EXPECT_EQ(p->fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(p->testOption(QFileDialog::DontUseNativeDialog));
        p->reject();
    });
    // Rejecting makes DoModal return -1 and leaves the chosen folder empty.
    EXPECT_EQ(picker.DoModal(), -1);
    EXPECT_TRUE(picker.Folder().isEmpty());
}

TEST_F(FolderPickerTest, WithoutAnInitialFolderOpensTheCurrentDirectory) {
    // An empty initial folder makes the picker open in the process's current directory.
    FolderPicker picker(kCaption, kInstruction, QString(), prompts);
    QString shown;
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        shown = p->directory().absolutePath();
        p->reject();
    });
    picker.DoModal();
    EXPECT_EQ(shown, QDir::currentPath());
}

TEST_F(FolderPickerTest, OkOnlyForALocalAbsoluteFolder) {
    FolderPicker picker(kCaption, kInstruction, dir.path(), prompts);
    struct Case {
        QString typed;
        bool ok;
    };
    // An existing folder and a missing folder under it both enable OK, as does the empty field;
    // the smb and sftp URLs leave OK disabled.
    const Case cases[] = {
        {dir.path(), true},
        {dir.filePath("not/yet/there"), true}, // offered for creation on OK
        {"smb://server/share", false},
        {"sftp://host/srv", false},
        {"", true}, // the folder being shown
    };
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        for (const Case& c : cases) {
            NameEdit(p)->setText(c.typed);
            // Gives the event loop one turn so that any button update driven by the text change
            // has taken place before the button is read.
            QTest::qWait(1);
            EXPECT_EQ(OkButton(p)->isEnabled(), c.ok) << c.typed.toStdString();
        }
        p->reject();
    });
    picker.DoModal();
}

TEST_F(FolderPickerTest, StaysOpenOnAnInvalidFolderAndAcceptsAValidOne) {
    // The folder name ends in a blank. Creating it on disk ensures the warning comes from
    // validation and not from the missing-folder question.
    ASSERT_TRUE(QDir(dir.path()).mkdir("trailing "));
    ASSERT_TRUE(QDir(dir.path()).mkdir("good"));
    const QString invalid = dir.filePath("trailing ");
    FolderPicker picker(kCaption, kInstruction, dir.path(), prompts);

    bool openAfterInvalid = false;
    bool nameFieldFocused = false;
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        ChooseFolder(p, invalid);
        openAfterInvalid = p->isVisible();
        // After the warning closes, focus is expected back in the name field so the user can
        // retype.
        nameFieldFocused = p->focusWidget() == NameEdit(p);
        ChooseFolder(p, dir.filePath("good"));
    });
    // Accepting a valid folder makes DoModal return 1.
    EXPECT_EQ(picker.DoModal(), 1);

    EXPECT_TRUE(openAfterInvalid);
    EXPECT_TRUE(nameFieldFocused);
    EXPECT_EQ(picker.Folder(), dir.filePath("good"));
    const std::vector<MessageBoxRecord> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "The folder:\n\n" + invalid.toStdString() + "\n\nis invalid. Please reenter.");
    // Validation warnings use the application's caption, not the product's.
    EXPECT_EQ(shown[0].caption, "EngineUiTests") << "the application message box";
    EXPECT_EQ(shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(shown[0].buttons, BoxButtons::Ok);
}

// A missing folder two levels down: No keeps the browser open and creates nothing; Yes
// creates both levels and accepts.
TEST_F(FolderPickerTest, OffersToCreateAMissingFolder) {
    const QString missing = dir.filePath("one/two");
    // The first answer (No) is used on the first OK and the second (Yes) on the retry; the same
    // question is shown both times.
    boxes.QueueAnswer(BoxAnswer::No);
    boxes.QueueAnswer(BoxAnswer::Yes);
    FolderPicker picker(kCaption, kInstruction, dir.path(), prompts);

    bool openAfterNo = false;
    bool createdAfterNo = true;
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        ChooseFolder(p, missing);
        openAfterNo = p->isVisible();
        // Checks the upper level "one": after No, not even the first level exists.
        createdAfterNo = QDir(dir.filePath("one")).exists();
        ChooseFolder(p, missing);
    });
    EXPECT_EQ(picker.DoModal(), 1);

    EXPECT_TRUE(openAfterNo);
    EXPECT_FALSE(createdAfterNo);
    EXPECT_TRUE(QDir(missing).exists());
    EXPECT_EQ(picker.Folder(), missing);
    const std::string question = "The folder:\n\n" + missing.toStdString() +
                                 "\n\ndoes not exist. Do you want the folder to be created?";
    EXPECT_EQ(boxes.ShownTexts(), (std::vector<std::string>{question, question}));
    EXPECT_EQ(boxes.Shown().at(0).icon, BoxIcon::Question);
    EXPECT_EQ(boxes.Shown().at(0).buttons, BoxButtons::YesNo);
}

} // namespace
} // namespace orvane
