// A user's whole road through the raid window: the real disk probe lists the member images,
// the test places them in the member slots (one RAID 5 member left out), answers the save
// dialog, and the job runs on its worker thread inside the copy progress dialog, which ends
// with the box that says what was done.

#include "FaultyMember.h"
#include "MainDialogFixture.h"
#include "StripedArray.h"
#include "engineui/CopyProgressDialog.h"
#include "engineui/ImageSaveDialog.h"
#include "orvane/geometry/ArrangementJob.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <set>
#include <sys/stat.h>
#include <thread>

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
            Pick(slot, DiskOf(array_->MemberPaths()[slot]));
    }

    // The disk number the probe gave a member image (it names an image by its file name).
    int DiskOf(const std::string& path) {
        const QString name = QString::fromStdString(std::filesystem::path(path).filename());
        QComboBox* chooser = Combo("diskChooser");
        for (int i = 0; i < chooser->count(); ++i) {
            if (chooser->itemText(i).startsWith(name + "   Disk "))
                return chooser->itemData(i).toInt();
        }
        ADD_FAILURE() << "the probe did not list " << path;
        return -1;
    }

    // Starts the job and answers the save dialog with outputPath. beforeAnswer runs on the
    // user-interface thread while the worker waits for the answer, afterAnswer right after.
    void StartInto(const std::string& outputPath, std::function<void()> beforeAnswer = {},
                   std::function<void()> afterAnswer = {}) {
        WhenModal<ImageSaveDialog>([outputPath, beforeAnswer, afterAnswer](ImageSaveDialog* save) {
            if (beforeAnswer)
                beforeAnswer();
            save->findChild<QLineEdit*>("fileNameEdit")
                ->setText(QString::fromStdString(outputPath));
            auto* buttons = save->findChild<QDialogButtonBox*>("buttonBox");
            for (QAbstractButton* button : buttons->buttons()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    QTest::mouseClick(button, Qt::LeftButton);
            }
            if (afterAnswer)
                QTimer::singleShot(0, afterAnswer);
        });
        ModalWatchdog watchdog(60000);
        dialog_->OnStart();
    }

    static CopyProgressDialog* ProgressDialog() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* progress = qobject_cast<CopyProgressDialog*>(window);
                progress && progress->isVisible())
                return progress;
        }
        return nullptr;
    }

    std::int64_t RowBytes() const { return 3 * 128 * 512; }

    TempFolder images_;
    ScopedEnvironment imagesVariable_{"ORVANE_IMAGES", images_.Path()};
    TempFolder output_;
    std::unique_ptr<StripedArray> array_;
};

TEST_F(MainDialogJob, RecoversTheArrayToTheByteAndSaysWhatWasDone) {
    StartInto(output_.File("first.img"));
    const std::vector<std::byte> first = ReadWholeFile(output_.File("FIRST.IMG"));
    ASSERT_EQ(first.size(), array_->Image().size());
    EXPECT_TRUE(first == array_->Image());
    EXPECT_EQ(dialog_->Job().members[2], kBlankMember);
    EXPECT_EQ(dialog_->Job().memberSectors, array_->MemberSectors());
    EXPECT_FALSE(FileExists(output_.File("FIRST.IMG.bad"))) << "nothing was lost";

    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const MessageBoxRecord box = boxes_.Shown()[0];
    EXPECT_EQ(box.icon, BoxIcon::Information);
    EXPECT_EQ(box.text.rfind("The arrangement file is complete.", 0), 0u) << box.text;
    for (const std::string& figure :
         {std::string("Written: 25,362,432 bytes (24.2 MiB)"), std::string("Fragments: 1 file"),
          "in " + output_.Path() + ": FIRST.IMG",
          std::string("Member 3 rebuilt from parity: all of it\nSectors rebuilt from parity: 0"),
          std::string("Sectors lost: 0")})
        EXPECT_NE(box.text.find(figure), std::string::npos) << figure << "\n--\n" << box.text;

    // Leftovers of a stopped job must not leak into the next one.
    dialog_->Job().fragmentNumber = 9;
    dialog_->Job().stopRequested = 1;
    StartInto(output_.File("second.img"));
    EXPECT_EQ(dialog_->Job().fragmentNumber, 1u);
    EXPECT_EQ(dialog_->Job().stopRequested, 0);
    EXPECT_TRUE(ReadWholeFile(output_.File("SECOND.IMG")) == array_->Image());
}

// Stop while the copy runs: the walk waits at a row boundary while the question is open,
// then goes on (No) or ends there (Yes). The walk is held at its first row before the
// question comes, so the question always finds it running.
struct StopCase {
    const char* name;
    BoxAnswer answer;
    bool whole;
};

class MainDialogStop : public MainDialogJob, public testing::WithParamInterface<StopCase> {};

TEST_P(MainDialogStop, TheWalkWaitsForTheAnswer) {
    const std::string output = output_.File("STOPPED.IMG");
    std::int64_t sizeWhileAsked = -1;
    std::int64_t sizeAfterAWhile = -1;
    int pausedWhileAsked = -1;
    // The first fragment may not even exist yet when the question comes.
    const auto sizeNow = [&output] {
        std::error_code missing;
        const std::uintmax_t size = std::filesystem::file_size(output, missing);
        return missing ? std::int64_t{0} : static_cast<std::int64_t>(size);
    };
    boxes_.WhileShown([&](const MessageBoxRecord& box) {
        if (box.text != "Do you want to stop the current process ?")
            return;
        sizeWhileAsked = sizeNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sizeAfterAWhile = sizeNow();
        pausedWhileAsked = dialog_->Job().pauseRequested;
    });
    boxes_.QueueAnswer(GetParam().answer);
    StartInto(
        output_.File("stopped.img"), [this] { dialog_->Job().Pause(); },
        [] {
            if (CopyProgressDialog* progress = ProgressDialog())
                progress->OnStop();
        });

    EXPECT_EQ(pausedWhileAsked, 1);
    EXPECT_EQ(sizeWhileAsked, 0);
    EXPECT_EQ(sizeAfterAWhile, sizeWhileAsked) << "nothing is written while the question is open";
    EXPECT_EQ(dialog_->Job().pauseRequested, 0);
    const std::vector<std::byte> written = ReadWholeFile(output);
    EXPECT_EQ(static_cast<std::int64_t>(written.size()) % RowBytes(), 0);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), array_->Image().begin()));
    EXPECT_EQ(written.size() == array_->Image().size(), GetParam().whole);
    ASSERT_EQ(boxes_.Shown().size(), 2u);
    EXPECT_EQ(boxes_.Shown()[1].text.rfind(
                  GetParam().whole ? "The arrangement file is complete." : "Stopped.", 0),
              0u)
        << boxes_.Shown()[1].text;
}

INSTANTIATE_TEST_SUITE_P(Answers, MainDialogStop,
                         testing::Values(StopCase{"NoGoesOn", BoxAnswer::No, true},
                                         StopCase{"YesStopsAtTheRow", BoxAnswer::Yes, false}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// Start opened and checked the members; a member image swapped while the save dialog is open
// changes nothing: the walk reads the very file that was checked.
TEST_F(MainDialogJob, AMemberSwappedWhileTheSaveDialogIsOpenIsNotRead) {
    const std::string member = array_->MemberPaths()[0];
    const std::string decoy = images_.File("decoy");
    std::ofstream(decoy) << std::string(1 << 20, 'x');
    StartInto(output_.File("swapped.img"), [&] {
        ASSERT_EQ(::rename(member.c_str(), (member + ".moved").c_str()), 0);
        ASSERT_EQ(::symlink(decoy.c_str(), member.c_str()), 0);
    });
    EXPECT_TRUE(ReadWholeFile(output_.File("SWAPPED.IMG")) == array_->Image());
}

// A complete RAID 5 whose member in slot 2 fails every read past its first MiB (slowly), or
// leaves ("No such device") after a few reads: the copy window names it on its member line,
// by the path it was chosen by (not the handle the walk reads it through), while the job runs
// and when the closing box comes; the image is whole all the same.
class MainDialogFailingMember : public MainDialogJob {
protected:
    void SetUp() override {
        const std::string why = FaultyMember::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        StripeGeometry geometry;
        geometry.layout = ParityLayout::LeftSymmetric;
        geometry.memberCount = 4;
        geometry.blockSectors = 128;
        geometry.dataStartSector = 63;
        array_ = std::make_unique<StripedArray>(images_, geometry, PatternBytes(3 * (8 << 20), 77));
        mount_ = images_.File("mount");
        ASSERT_EQ(::mkdir(mount_.c_str(), 0700), 0);
    }

    // Serves slot 2's member through the fault file system and lists the four members.
    void Serve(const std::vector<SectorRange>& bad, const FaultBehaviour& behaviour) {
        failing_ = std::make_unique<FaultyMember>(array_->MemberPaths()[1], bad, mount_, behaviour);
        ASSERT_TRUE(failing_->Ready());
        std::vector<Disk> disks;
        for (int m = 0; m < 4; ++m) {
            const std::string path = m == 1 ? failing_->Path() : array_->MemberPaths()[m];
            disks.push_back({m, "Member " + std::to_string(m + 1),
                             std::int64_t(std::filesystem::file_size(path)), path});
        }
        InstallWithDisks(std::move(disks));
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        Combo("diskCountList")->setCurrentIndex(1); // 4 disks
        dialog_->OnDiskCountChange();
        for (int slot = 0; slot < 4; ++slot)
            Pick(slot, slot);
    }

    // Runs the job; the member line's texts while the copy window was up, before the closing
    // box, and the text at the closing box.
    struct Seen {
        std::set<std::string> running;
        std::string atTheEnd;
    };
    Seen Run(const std::string& output) {
        Seen seen;
        bool ended = false;
        QTimer sampler;
        sampler.setInterval(10);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            CopyProgressDialog* progress = ProgressDialog();
            if (progress && !ended)
                seen.running.insert(
                    progress->findChild<QLabel*>("failingMemberLabel")->text().toStdString());
        });
        sampler.start();
        boxes_.WhileShown([&](const MessageBoxRecord&) {
            ended = true;
            if (CopyProgressDialog* progress = ProgressDialog())
                seen.atTheEnd =
                    progress->findChild<QLabel*>("failingMemberLabel")->text().toStdString();
        });
        StartInto(output);
        return seen;
    }

    std::string mount_;
    std::unique_ptr<FaultyMember> failing_;
};

TEST_F(MainDialogFailingMember, TheCopyWindowNamesAFailingMemberWhileItRuns) {
    Serve({{2048, UINT32_MAX}}, FaultBehaviour{.delayMs = 40});
    const Seen seen = Run(output_.File("failing.img"));
    const std::string named =
        "Member 2 (" + failing_->Path() + ") cannot be read: rebuilding what the others allow";
    EXPECT_TRUE(seen.running.count(named)) << "the member line never named the failing member";
    EXPECT_EQ(seen.atTheEnd, named);
    EXPECT_TRUE(ReadWholeFile(output_.File("FAILING.IMG")) == array_->Image());
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_EQ(boxes_.Shown().back().text.rfind("The arrangement file is complete.", 0), 0u)
        << boxes_.Shown().back().text;
}

TEST_F(MainDialogFailingMember, TheCopyWindowNamesAMemberThatIsGone) {
    Serve({}, FaultBehaviour{.delayMs = 40, .goneAfterReads = 12});
    const Seen seen = Run(output_.File("gone.img"));
    const std::string named =
        "Member 2 (" + failing_->Path() + ") is gone: rebuilt from the others";
    // Once gone the member is not read again, and the rest of the walk may end before the
    // next refresh: the line is looked at when the closing box comes.
    EXPECT_EQ(seen.atTheEnd, named);
    EXPECT_TRUE(ReadWholeFile(output_.File("GONE.IMG")) == array_->Image());
    ASSERT_FALSE(boxes_.Shown().empty());
    EXPECT_NE(boxes_.Shown().back().text.find(failing_->Path()), std::string::npos)
        << "the closing box does not name the member: " << boxes_.Shown().back().text;
}

} // namespace
} // namespace orvane::test
