// The arrangement file's save dialog: Qt's own widgets, "*.img", the previous answer kept,
// and the question before replacing a file.

#include "DialogDriver.h"
#include "engineui/ImageSaveDialog.h"
#include "orvane/desktop/MessageBox.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Looks up Qt's own file-name field by its object name.
QLineEdit* NameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>("fileNameEdit");
}

// Types a name into the name field and presses the dialog's accept button.
void TypeAndSave(QFileDialog* dialog, const QString& name) {
    // setText fills the field directly, without typing any key events.
    NameEdit(dialog)->setText(name);
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            QTest::mouseClick(button, Qt::LeftButton);
    }
}

TEST(ImageSaveDialog, IsQtsOwnSaveDialogForImgFiles) {
    ImageSaveDialog dialog;
    // No default suffix is set, so a name typed without an extension comes back unchanged, as
    // "array" does below.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog.fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog.nameFilters(), QStringList{"*.img"});
    EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
}

TEST(ImageSaveDialog, ReopensWithThePreviousAnswer) {
    test::ModalWatchdog watchdog;
    QTemporaryDir dir;
    ImageSaveDialog dialog;
    // Relative names typed later are resolved against this folder.
    dialog.setDirectory(dir.path());

    test::WhenModal<ImageSaveDialog>([](ImageSaveDialog* d) { TypeAndSave(d, "array"); });
    // DoModal returns the absolute path of the accepted name.
    EXPECT_EQ(dialog.DoModal(), dir.filePath("array"));

    QString shownName;
    QString shownFolder;
    // The same dialog object is shown again and is expected to be prefilled with the last name and
    // folder.
    test::WhenModal<ImageSaveDialog>([&](ImageSaveDialog* d) {
        shownName = NameEdit(d)->text();
        shownFolder = d->directory().absolutePath();
        d->reject();
    });
    // Cancelling returns nullopt but keeps the previous answer.
    EXPECT_EQ(dialog.DoModal(), std::nullopt);
    EXPECT_EQ(shownName, "array");
    EXPECT_EQ(shownFolder, dir.path());
    EXPECT_EQ(dialog.PreviousAnswer(), dir.filePath("array")) << "cancel keeps the answer";
}

// It asks about the very file it would return; No keeps it open.
TEST(ImageSaveDialog, AsksBeforeReplacingAnExistingFile) {
    test::ModalWatchdog watchdog;
    QTemporaryDir dir;
    // Leaves an empty ARRAY.IMG behind so that saving over it triggers the replace question.
    QFile(dir.filePath("ARRAY.IMG")).open(QIODevice::WriteOnly);
    ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(BoxAnswer::No);
    boxes.QueueAnswer(BoxAnswer::Yes);
    ImageSaveDialog dialog;
    dialog.setDirectory(dir.path());

    bool openAfterNo = false;
    test::WhenModal<ImageSaveDialog>([&](ImageSaveDialog* d) {
        TypeAndSave(d, "ARRAY.IMG");
        // After No the dialog stays visible; the second attempt is answered Yes and returns the
        // path.
        openAfterNo = d->isVisible();
        TypeAndSave(d, "ARRAY.IMG");
    });
    EXPECT_EQ(dialog.DoModal(), dir.filePath("ARRAY.IMG"));

    EXPECT_TRUE(openAfterNo);
    const std::vector<MessageBoxRecord> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    // The question names only the file, not its folder, and uses the "Save As" caption.
    EXPECT_EQ(shown[0].text, "ARRAY.IMG already exists.\nDo you want to replace it?");
    EXPECT_EQ(shown[0].caption, "Save As");
    EXPECT_EQ(shown[0].icon, BoxIcon::Warning);
    EXPECT_EQ(shown[0].buttons, BoxButtons::YesNo);
}

TEST(ImageSaveDialog, TakesANewFileWithoutAQuestionAndRefusesAMissingFolder) {
    test::ModalWatchdog watchdog;
    QTemporaryDir dir;
    ScriptedMessageBoxes boxes;
    ImageSaveDialog dialog;
    dialog.setDirectory(dir.path());

    bool openAfterMissingFolder = false;
    test::WhenModal<ImageSaveDialog>([&](ImageSaveDialog* d) {
        // The dialog reports the missing folder using the full typed path and stays open. The new
        // file that follows raises no question, so exactly one text is recorded.
        TypeAndSave(d, dir.filePath("missing/array.img"));
        openAfterMissingFolder = d->isVisible();
        TypeAndSave(d, "new.img");
    });
    EXPECT_EQ(dialog.DoModal(), dir.filePath("new.img"));

    EXPECT_TRUE(openAfterMissingFolder);
    EXPECT_EQ(boxes.ShownTexts(),
              std::vector<std::string>{dir.filePath("missing/array.img").toStdString() +
                                       "\nPath does not exist.\nCheck the path and try again."});
}

} // namespace
} // namespace orvane
