// A user's whole road through the raid window: the real disk probe lists the member images,
// the test places them in the member slots (one RAID 5 member left out), answers the save
// dialog, and the job runs on its worker thread inside the copy progress dialog.

#include "MainDialogFixture.h"
#include "StripedArray.h"
#include "engine/ArrangementJob.h"
#include "engineui/CopyProgressDialog.h"
#include "engineui/ImageSaveDialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <random>

namespace orvane::test {
namespace {

class MainDialogJob : public MainDialogFixture {
protected:
    void SetUp() override {
        std::vector<std::byte> image(24 * 1024 * 1024 + 5 * 512);
        std::mt19937_64 random(42);
        for (std::byte& b : image)
            b = static_cast<std::byte>(random());
        // A software array: left-symmetric, data start 63, 128-sector blocks.
        StripeGeometry geometry;
        geometry.layout = ParityLayout::LeftSymmetric;
        geometry.memberCount = 4;
        geometry.blockSectors = 128;
        geometry.dataStartSector = 63;
        array_ = std::make_unique<StripedArray>(images_, geometry, image);
        // The member in slot 2 is gone.
        std::filesystem::remove(array_->MemberPaths()[2]);

        WriteInstallRecord();
        StageProbe(ORVANE_DRIVE_SURVEY);
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));

        Combo("diskCountList")->setCurrentIndex(1); // 4 disks
        dialog_->OnDiskCountChange();
        for (int slot : {0, 1, 3})
            Pick(slot, ChooserIndexOf(array_->MemberPaths()[slot]));
    }

    // The chooser entry of a member image: the probe names an image file by its file name.
    int ChooserIndexOf(const std::string& path) {
        const QString name = QString::fromStdString(std::filesystem::path(path).filename());
        QComboBox* chooser = Combo("diskChooser");
        for (int i = 0; i < chooser->count(); ++i) {
            if (chooser->itemText(i).startsWith(name + "   Disk "))
                return i;
        }
        ADD_FAILURE() << "the probe did not list " << path;
        return 0;
    }

    // Starts the job and answers the save dialog with outputPath; afterSave runs on the
    // user-interface thread right after the answer.
    void StartInto(const std::string& outputPath, std::function<void()> afterSave = {}) {
        WhenModal<ImageSaveDialog>([outputPath, afterSave](ImageSaveDialog* save) {
            save->findChild<QLineEdit*>("fileNameEdit")
                ->setText(QString::fromStdString(outputPath));
            auto* buttons = save->findChild<QDialogButtonBox*>("buttonBox");
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            if (afterSave)
                QTimer::singleShot(0, afterSave);
        });
        ModalWatchdog watchdog(60000);
        dialog_->OnStart();
    }

    TempFolder images_;
    ScopedEnvironment imagesVariable_{"ORVANE_IMAGES", images_.Path()};
    TempFolder output_;
    std::unique_ptr<StripedArray> array_;
};

TEST_F(MainDialogJob, RecoversTheArrayToTheByteAndASecondRunStartsClean) {
    StartInto(output_.File("first.img"));
    EXPECT_TRUE(boxes_.Shown().empty()) << boxes_.ShownTexts().at(0);
    const std::vector<std::byte> first = ReadWholeFile(output_.File("FIRST.IMG"));
    ASSERT_EQ(first.size(), array_->Image().size());
    EXPECT_TRUE(first == array_->Image());
    EXPECT_EQ(TheJob().members[2], kBlankMember);
    EXPECT_EQ(TheJob().memberSectors, array_->MemberSectors());

    // Leftovers of a stopped job must not leak into the next one.
    TheJob().fragmentNumber = 9;
    TheJob().stopRequested = 1;
    StartInto(output_.File("second.img"));
    EXPECT_EQ(TheJob().fragmentNumber, 1u);
    EXPECT_EQ(TheJob().stopRequested, 0);
    EXPECT_TRUE(ReadWholeFile(output_.File("SECOND.IMG")) == array_->Image());
}

TEST_F(MainDialogJob, ConfirmedStopEndsAfterAWholeRowWithTheFileClosed) {
    boxes_.QueueAnswer(BoxAnswer::Yes);
    StartInto(output_.File("stopped.img"), [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<CopyProgressDialog*>(window))
                progress->OnStop();
        }
    });
    EXPECT_EQ(boxes_.ShownTexts(),
              std::vector<std::string>{"Do you want to stop the current process ?"});
    EXPECT_EQ(TheJob().stopRequested, 1);

    const std::vector<std::byte> written = ReadWholeFile(output_.File("STOPPED.IMG"));
    const std::size_t rowBytes = 3 * 128 * 512;
    EXPECT_EQ(written.size() % rowBytes, 0u);
    EXPECT_LT(written.size(), array_->Image().size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), array_->Image().begin()));
}

} // namespace
} // namespace orvane::test
