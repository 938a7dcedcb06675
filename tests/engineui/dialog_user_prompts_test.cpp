// The engine's questions asked from a worker thread and answered through real dialogs on the
// user-interface thread.

#include "DialogDriver.h"
#include "engineui/DialogUserPrompts.h"
#include "engineui/FolderPicker.h"
#include "engineui/ImageSaveDialog.h"
#include "engineui/LowSpaceDialog.h"
#include "flow/OutputChoice.h"
#include "flow/PromptedDestination.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/output/ArrangementWriter.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Sets the text of the dialog's own file-name field, then clicks each button that has the accept
// role, so the dialog goes through its own accept handling rather than being closed directly. Both
// lookups assume Qt's non-native file dialog, whose widgets carry the object names "fileNameEdit"
// and "buttonBox".
void TypeAndAccept(QFileDialog* dialog, const QString& text) {
    dialog->findChild<QLineEdit*>("fileNameEdit")->setText(text);
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            QTest::mouseClick(button, Qt::LeftButton);
    }
}

// Compares the calling thread with the application object's thread. The modal handlers below use
// it to show that a dialog requested by the worker was really run on the GUI thread.
bool OnGuiThread() {
    return QThread::currentThread() == qApp->thread();
}

TEST(DialogUserPrompts, MessageBoxesCarryTheProductOrTheApplicationCaption) {
    // The two answers are consumed in the order the boxes appear: Ok goes to the error message,
    // and Yes goes to the question.
    ScriptedMessageBoxes boxes; // answers every box in turn, OK-only ones included
    boxes.QueueAnswer(BoxAnswer::Ok);
    boxes.QueueAnswer(BoxAnswer::Yes);
    DialogUserPrompts prompts;
    // Starts as Cancel so that a Yes can only come from the second box's scripted answer.
    PromptAnswer question = PromptAnswer::Cancel;
    // Both calls are made from the worker thread, so the prompts object has to carry each box over
    // to the GUI thread and return its answer to the worker.
    test::RunOnWorker([&] {
        prompts.ShowMessage("failed", PromptIcon::Error, PromptButtons::Ok);
        question =
            prompts.ShowApplicationMessage("create?", PromptIcon::Question, PromptButtons::YesNo);
    });
    EXPECT_EQ(question, PromptAnswer::Yes);
    const std::vector<MessageBoxRecord> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    // The first box uses the product caption, while ShowApplicationMessage uses the application's
    // caption; the icon and buttons are passed through unchanged in both cases.
    EXPECT_EQ(shown[0].caption, "Orvane");
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(shown[1].caption, "EngineUiTests");
    EXPECT_EQ(shown[1].icon, BoxIcon::Question);
    EXPECT_EQ(shown[1].buttons, BoxButtons::YesNo);
}

TEST(DialogUserPrompts, LowSpaceDialogRunsOnTheGuiThreadForTheWorker) {
    DialogUserPrompts prompts;
    // Each pass arms its own modal handler before the worker asks, clicking Yes on the first pass
    // and Cancel on the second.
    for (const bool yes : {true, false}) {
        bool onGuiThread = false;
        test::WhenModal<LowSpaceDialog>([&](LowSpaceDialog* d) {
            onGuiThread = OnGuiThread();
            QTest::mouseClick(d->findChild<QPushButton*>(yes ? "yesButton" : "cancelButton"),
                              Qt::LeftButton);
        });
        // Starts opposite to the expected answer, so the check fails if the worker's assignment
        // never happened.
        bool choseAgain = !yes;
        test::RunOnWorker([&] { choseAgain = prompts.AskLowSpaceChooseAgain(); });
        EXPECT_EQ(choseAgain, yes);
        EXPECT_TRUE(onGuiThread);
    }
}

// The output choice on the worker with the real save dialog: "array" is typed, rejected
// nowhere, and becomes ARRAY.img; the second pass would show the previous answer.
TEST(DialogUserPrompts, OutputChoiceThroughTheSaveDialog) {
    QTemporaryDir dir;
    // The temporary QFile is destroyed at the end of this statement, which leaves an empty
    // ARRAY.img behind so the overwrite question has to be asked.
    QFile(dir.filePath("ARRAY.img")).open(QIODevice::WriteOnly);
    ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(BoxAnswer::No);  // do not overwrite ARRAY.img: choose again
    boxes.QueueAnswer(BoxAnswer::Yes); // ... then yes
    DialogUserPrompts prompts;
    QString secondPassName;
    // The handler arms a second one for the reopened dialog. That handler reads the name the
    // dialog kept from the first pass and accepts it unchanged.
    test::WhenModal<ImageSaveDialog>([&](ImageSaveDialog* d) {
        d->setDirectory(dir.path());
        TypeAndAccept(d, "array");
        test::WhenModal<ImageSaveDialog>([&](ImageSaveDialog* again) {
            secondPassName = again->findChild<QLineEdit*>("fileNameEdit")->text();
            TypeAndAccept(again, secondPassName);
        });
    });
    ArrangementJob job;
    bool chosen = false;
    // Every folder reports 2^40, so free space never sends the choice back; only the overwrite
    // answers decide the outcome.
    const FreeSpaceTest plenty(kMinFreeMiB, [](const std::string&) {
        return std::optional<std::int64_t>(std::int64_t{1} << 40);
    });
    test::RunOnWorker([&] { chosen = ChooseOutputFile(job, prompts, plenty); });

    EXPECT_TRUE(chosen);
    EXPECT_EQ(secondPassName, "array");
    EXPECT_EQ(job.outputPath, dir.filePath("ARRAY.img").toStdString());
    // The typed "array" comes back as ARRAY.img: the output name holds only the file name, while
    // the output path holds the full path.
    EXPECT_EQ(job.outputName, "ARRAY.img");
    // The same question appears twice: No reopens the save dialog, and Yes ends the choice. The
    // dialog itself only ever saw "array", which does not exist, so it asked nothing of its own.
    const std::string question = dir.filePath("ARRAY.img").toStdString() +
                                 " already exists. Do you want to overwrite this file?";
    EXPECT_EQ(boxes.ShownTexts(), (std::vector<std::string>{question, question}));
}

// A destination fills during a walk on the worker: the question (scripted OK), then the real
// folder picker, where a new folder is typed and created; the next fragment lands there.
TEST(DialogUserPrompts, FullDestinationThroughTheFolderPicker) {
    QTemporaryDir dir;
    const std::string full = dir.filePath("ARRAY.IMG").toStdString();
    // The spill folder is two levels below the temporary folder and does not exist yet, so the
    // picker offers to create it; the second queued answer says Yes.
    const QString spill = dir.filePath("spill/more");
    ScriptedMessageBoxes boxes;
    boxes.QueueAnswer(BoxAnswer::Ok);  // choose a different path
    boxes.QueueAnswer(BoxAnswer::Yes); // create the folder
    DialogUserPrompts prompts;
    QString caption;
    test::WhenModal<FolderPicker>([&](FolderPicker* p) {
        caption = p->windowTitle();
        TypeAndAccept(p, spill);
    });

    ArrangementJob job;
    job.outputPath = full;
    job.outputName = "ARRAY.IMG";
    // Fragment number 1 makes the next fragment's name ARRAY.001, which the checks below expect.
    job.fragmentNumber = 1;
    WriterSettings settings;
    // The threshold equals the chunk size, so the first row fills ARRAY.IMG and the second row
    // must open the next fragment.
    settings.fragmentThreshold = 8192;
    // Only the temporary folder itself reports 0 free; every other folder, including the spill
    // folder, reports kMiB << 10.
    settings.freeSpace = [&](const std::string& folder) {
        return std::optional<std::int64_t>(folder == dir.path().toStdString() ? 0 : kMiB << 10);
    };
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, settings);
    bool wrote = false;
    test::RunOnWorker([&] {
        const std::byte chunk[8192] = {};
        // The && chain stops at the first step that fails, which leaves wrote false.
        wrote = writer.OpenFirstFragment() && writer.BeginRow() &&
                writer.WriteChunk(chunk, sizeof chunk) && writer.BeginRow() &&
                writer.WriteChunk(chunk, sizeof chunk);
        // Called whatever happened above, so the fragments are finished before their sizes are
        // read.
        writer.Finish();
    });

    EXPECT_TRUE(wrote);
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(caption, "Select");
    // The writer moves the job's output path to the new fragment in the folder that was picked.
    EXPECT_EQ(job.outputPath, (spill + "/ARRAY.001").toStdString());
    EXPECT_EQ(QFile(spill + "/ARRAY.001").size(), 8192);
    EXPECT_EQ(QFile(dir.filePath("ARRAY.IMG")).size(), 8192);
    // Two boxes are expected: the no-space notice, answered OK, and the create-folder question,
    // answered Yes.
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "There is not enough space left in the destination, choose different path");
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
}

} // namespace
} // namespace orvane
