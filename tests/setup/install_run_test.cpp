// The progress screen running the installation worker for real: files copied from a filled
// setup folder into the folders under a temporary ORVANE_ROOT, the install record, the
// desktop entries and the progress figures as the screen showed them.
#include "InstallPaths.h"
#include "InstallProgressDialog.h"
#include "InstallRecord.h"
#include "MessageBinding.h"
#include "SetupTestSupport.h"
#include "Shortcuts.h"
#include "TmpfsMount.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/Folders.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvane::setup {
namespace {

// Progress figures of a complete run are step * 100 / 16 in integer division, so step 1 gives 6
// and step 8 gives 50; step 13's figure, 81, is not among them.
const std::vector<int> kCompleteRun{0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 87, 93, 100};

// What lands in the installation folder: the rows but the uninstaller, then the command-line
// programs.
const std::vector<std::string> kInstalledFiles{
    "OVraid5DS.exe",  "OVraid5.exe",    "MOTION.avi",       "diskpeek.exe",    "pane1.BMP",
    "pane1a.bmp",     "pane2.bmp",      "pane2a.bmp",       "pane3.bmp",       "pane4.bmp",
    "pane5.bmp",      "OrvaneHelp.chm", "TextPickRWD5.dll", "DriveSurvey.exe", "drvreset.bat",
    "raid-linearize", "raid-detect",    "raid-mount"};

// What Run observed: every ProgressShown figure in order, the final caption and percent label,
// whether Initialise succeeded, and whether the screen wrote the final record.
struct RunResult {
    std::vector<int> progress;
    std::string caption;
    std::string percentText;
    bool initialised = false;
    bool recordWritten = false;
};

class InstallRunTest : public testing::Test {
protected:
    // Each test starts with English startup values in the staging folder and with the installation
    // and desktop folders already present; tests that need something else remove or replace them.
    void SetUp() override {
        WriteStartupValues(staging_, "English");
        test::MakeFolders(installPath_);
        test::MakeFolders(folders::DesktopFolder());
    }

    // What the path screen has done before: the library bound. Then the progress screen,
    // copying from the setup folder, runs until the worker has finished.
    RunResult Run(const std::function<void(InstallProgressDialog&)>& whileRunning = {}) {
        RunResult result;
        EXPECT_EQ(binding_.Bind(test::BuiltLibrary()), MessageBinding::BindResult::Bound);
        // The screen is given the staging folder, the installation path, and the Windows and
        // System folders.
        InstallProgressDialog screen(
            binding_, {staging_, installPath_, folders::WindowsFolder(), folders::SystemFolder()});
        QObject::connect(&screen, &InstallProgressDialog::ProgressShown,
                         [&result](int percent) { result.progress.push_back(percent); });
        // When Initialise fails the screen is never shown or run, so progress stays empty and the
        // caption and record fields keep their defaults.
        result.initialised = screen.Initialise();
        if (!result.initialised)
            return result;
        screen.show();
        if (whileRunning)
            QTimer::singleShot(0, &screen, [&] { whileRunning(screen); });
        screen.exec();
        EXPECT_FALSE(screen.WorkerRunning());
        result.recordWritten = screen.RecordWritten();
        result.caption =
            screen.findChild<QGroupBox*>(QStringLiteral("outcomeGroup"))->title().toStdString();
        result.percentText =
            screen.findChild<QLabel*>(QStringLiteral("percentText"))->text().toStdString();
        // The bar must end on the last figure the screen announced, or on 0 when it announced
        // none.
        EXPECT_EQ(screen.findChild<QProgressBar*>(QStringLiteral("progressBar"))->value(),
                  result.progress.empty() ? 0 : result.progress.back());
        return result;
    }

    static std::string Windows(const std::string& name) {
        return JoinPath(folders::WindowsFolder(), name);
    }
    std::string Installed(const std::string& name) const { return JoinPath(installPath_, name); }

    // These are the values every run that reaches its end must leave in the install record, even
    // when not all files were copied.
    void ExpectFinalRecord(const RunResult& run) {
        EXPECT_TRUE(run.recordWritten);
        EXPECT_EQ(test::RecordValue("FilePath"), installPath_);
        EXPECT_EQ(test::RecordValue("Language"), "English");
        EXPECT_EQ(test::RecordValue("PRDCODE"), "RW5");
        EXPECT_EQ(test::RecordValue("PRDTYPE"), "OVRW5");
    }

    // root_ is declared first, so it is built before staging_ and installPath_ are computed after
    // it.
    test::TestRoot root_;
    ScriptedMessageBoxes boxes_;
    MessageBinding binding_;
    std::string staging_ = root_ / "ovsetupdir";
    std::string installPath_ = DefaultInstallPath();
};

TEST_F(InstallRunTest, ACompleteRunInstallsEverythingAndRecordsIt) {
    test::FillStagingFolder(staging_);
    boxes_.QueueAnswer(BoxAnswer::Yes); // shortcuts on the desktop
    const RunResult run = Run();

    EXPECT_EQ(run.progress, kCompleteRun);
    EXPECT_EQ(run.percentText, "100 %");
    EXPECT_EQ(run.caption, "Installation Completed Successfully");

    for (const std::string& name : kInstalledFiles) {
        // Each installed file must match its staged bytes and keep the staged file's mode.
        EXPECT_EQ(test::ReadText(Installed(name)), test::StagedContent(name)) << name;
        EXPECT_EQ(test::PermissionBits(Installed(name)),
                  test::PermissionBits(staging_ + "/" + name))
            << name;
    }
    // The uninstaller row goes only to the Windows folder, never to the installation folder.
    EXPECT_FALSE(test::Exists(Installed("UninstallOVRaid5.exe")));
    for (const char* name : {"pane1.BMP", "pane1a.bmp", "pane2.bmp", "UninstallOVRaid5.exe"})
        EXPECT_EQ(test::ReadText(Windows(name)), test::StagedContent(name)) << name;
    // diskpeek.exe also lands in the Windows folder, under the name Diskpeek.exe.
    EXPECT_EQ(test::ReadText(Windows("Diskpeek.exe")), test::StagedContent("diskpeek.exe"));
    const int icon = ORVANE_WITH_ARTWORK ? 1 : 0;
    // Five files go to the Windows folder: pane1.BMP, pane1a.bmp, pane2.bmp, the uninstaller and
    // Diskpeek.exe. A System folder inside it, found by a prefix match at position 0, adds one
    // entry, and the icon adds one more when artwork is built in.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders::WindowsFolder()), {}),
              (folders::SystemFolder().rfind(folders::WindowsFolder(), 0) == 0 ? 6 : 5) + icon)
        << "nothing else lands in the Windows folder";
    EXPECT_EQ(test::ReadText(JoinPath(folders::SystemFolder(), "drvreset.bat")),
              test::StagedContent("drvreset.bat"));
    ExpectFinalRecord(run);

    // Only the desktop question was asked, and it was asked as a Yes/No question.
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Do you want shortcuts to Orvane for RAID 5 on your desktop?\n"
              "The programs menu gets its entries in either case.");
    EXPECT_EQ(boxes_.Shown()[0].buttons, BoxButtons::YesNo);
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Question);

    struct Link {
        const char* name;
        const char* program;
    };
    for (const Link& link :
         {Link{"Orvane RAID5 Linearizer", "OVraid5DS.exe"}, Link{"Orvane RAID5", "OVraid5.exe"}}) {
        const std::string fileName = std::string(link.name) + ".desktop";
        for (const std::string& folder : {folders::DesktopFolder(), MenuFolder()}) {
            const std::optional<test::DesktopFile> entry =
                test::ReadDesktopFile(JoinPath(folder, fileName));
            ASSERT_TRUE(entry) << folder << "/" << fileName;
            EXPECT_EQ(entry->values.at("Type"), "Application");
            EXPECT_EQ(entry->values.at("Name"), link.name);
            // Exec holds only the program's full path, and Path holds the installation folder with
            // a trailing slash.
            EXPECT_EQ(entry->exec, std::vector<std::string>{Installed(link.program)});
            EXPECT_EQ(entry->values.at("Path"), installPath_ + "/");
            EXPECT_EQ(entry->values.at("Comment"), link.name);
            EXPECT_TRUE(entry->executable);
            if (ORVANE_WITH_ARTWORK) {
                EXPECT_EQ(entry->values.at("Icon"), Windows("Orvane.png"));
                // Bytes 1 to 3 of a PNG file's signature are the letters PNG, so this checks that
                // the icon is a PNG image.
                EXPECT_EQ(test::ReadText(Windows("Orvane.png")).substr(1, 3), "PNG");
            }
        }
    }
    const std::optional<test::DesktopFile> uninstall =
        test::ReadDesktopFile(JoinPath(MenuFolder(), "Uninstall Raid5.desktop"));
    ASSERT_TRUE(uninstall);
    EXPECT_EQ(uninstall->values.at("Name"), "Uninstall Raid5");
    EXPECT_EQ(uninstall->exec, std::vector<std::string>{Windows("UninstallOVRaid5.exe")});
    EXPECT_EQ(uninstall->values.at("Path"), folders::WindowsFolder());
    EXPECT_EQ(uninstall->values.at("Comment"), "Uninstall");
    EXPECT_TRUE(uninstall->executable);
    // The uninstall entry goes to the menu only, even after Yes to the desktop question.
    EXPECT_FALSE(test::Exists(JoinPath(folders::DesktopFolder(), "Uninstall Raid5.desktop")));
}

// In the real package "OVraid5.exe" is the raid program under its second name: one entry
// starts it, not two.
TEST_F(InstallRunTest, TheSecondNameOfTheSameProgramGetsNoEntryOfItsOwn) {
    test::FillStagingFolder(staging_);
    // Giving OVraid5.exe the same bytes as OVraid5DS.exe is what makes it the same program under a
    // second name here.
    test::WriteText(staging_ + "/OVraid5.exe", test::StagedContent("OVraid5DS.exe"), 0755);
    boxes_.QueueAnswer(BoxAnswer::Yes);
    const RunResult run = Run();
    EXPECT_EQ(run.progress, kCompleteRun);
    for (const std::string& folder : {folders::DesktopFolder(), MenuFolder()}) {
        EXPECT_TRUE(test::ReadDesktopFile(JoinPath(folder, "Orvane RAID5 Linearizer.desktop")));
        EXPECT_FALSE(test::Exists(JoinPath(folder, "Orvane RAID5.desktop"))) << folder;
    }
    ExpectFinalRecord(run);
}

// The desktop folder is made when it is missing; when it cannot be made the user hears why.
TEST_F(InstallRunTest, TheDesktopFolderIsMadeOrTheReasonSaid) {
    test::FillStagingFolder(staging_);
    const std::string desktop = folders::DesktopFolder();
    // Removing the desktop folder makes the run create it again.
    std::filesystem::remove_all(desktop);
    boxes_.QueueAnswer(BoxAnswer::Yes);
    Run();
    EXPECT_TRUE(test::ReadDesktopFile(JoinPath(desktop, "Orvane RAID5 Linearizer.desktop")));
    EXPECT_EQ(boxes_.Shown().size(), 1u) << "only the question";

    std::filesystem::remove_all(desktop);
    // A plain file at the desktop path makes creating the folder fail.
    test::WriteText(desktop, "a file where the folder should be");
    boxes_.QueueAnswer(BoxAnswer::Ok); // replace the installation just made
    boxes_.QueueAnswer(BoxAnswer::Yes);
    const RunResult run = Run();
    // There are four boxes: the first run's desktop question, then this run's replace question,
    // its desktop question and its warning.
    ASSERT_EQ(boxes_.Shown().size(), 4u);
    EXPECT_EQ(
        boxes_.Shown()[3].text.rfind("The desktop entries could not be made in " + desktop, 0), 0u)
        << boxes_.Shown()[3].text;
    EXPECT_EQ(boxes_.Shown()[3].icon, BoxIcon::Warning);
    // The menu entries are still made when the desktop ones fail, and the record is still
    // completed.
    EXPECT_TRUE(test::ReadDesktopFile(JoinPath(MenuFolder(), "Orvane RAID5 Linearizer.desktop")));
    ExpectFinalRecord(run);
}

TEST_F(InstallRunTest, NoToTheDesktopQuestionStillFillsTheMenu) {
    test::FillStagingFolder(staging_);
    const RunResult run = Run(); // the question gets its default answer, No
    EXPECT_EQ(run.progress.back(), 100);
    EXPECT_FALSE(test::Exists(JoinPath(folders::DesktopFolder(), "Orvane RAID5.desktop")));
    EXPECT_FALSE(
        test::Exists(JoinPath(folders::DesktopFolder(), "Orvane RAID5 Linearizer.desktop")));
    EXPECT_TRUE(test::ReadDesktopFile(JoinPath(MenuFolder(), "Orvane RAID5.desktop")));
    EXPECT_TRUE(test::ReadDesktopFile(JoinPath(MenuFolder(), "Orvane RAID5 Linearizer.desktop")));
    ExpectFinalRecord(run);
}

TEST_F(InstallRunTest, AMissingPictureStopsTheCopyButTheRecordIsWritten) {
    // The staging folder is filled without pane3.bmp, the ninth row.
    test::FillStagingFolder(staging_, {"pane3.bmp"});
    const RunResult run = Run();

    // Eight rows are copied before pane3.bmp fails, so the last figure is 8 * 100 / 16 = 50.
    EXPECT_EQ(run.progress, (std::vector<int>{0, 6, 12, 18, 25, 31, 37, 43, 50}));
    EXPECT_EQ(run.percentText, "50 %");
    EXPECT_EQ(run.caption, "Installation Not Completed Successfully");
    for (std::size_t row = 0; row < kInstalledFiles.size(); ++row)
        EXPECT_EQ(test::Exists(Installed(kInstalledFiles[row])), row < 8) << kInstalledFiles[row];
    EXPECT_TRUE(test::Exists(Windows("pane2.bmp")));
    EXPECT_FALSE(test::Exists(Windows("UninstallOVRaid5.exe")));
    EXPECT_FALSE(test::Exists(JoinPath(folders::SystemFolder(), "drvreset.bat")));
    // A stopped copy makes no menu entries at all, so the menu folder is never made.
    EXPECT_FALSE(test::Exists(MenuFolder())) << "neither product nor uninstall entries";
    EXPECT_FALSE(test::Exists(JoinPath(folders::DesktopFolder(), "Orvane RAID5.desktop")));

    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const std::string text = boxes_.Shown()[0].text;
    EXPECT_EQ(text.rfind("Setup could not find all the files", 0), 0u) << text;
    EXPECT_NE(text.find("The file pane3.bmp is missing from " + staging_ + "."), std::string::npos)
        << text;
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
    EXPECT_EQ(boxes_.Shown()[0].caption, "Orvane");
    ExpectFinalRecord(run);
}

// Every file counts, the uninstaller too: without it the run is not complete.
TEST_F(InstallRunTest, AMissingUninstallerMakesTheRunIncomplete) {
    test::FillStagingFolder(staging_, {"UninstallOVRaid5.exe"});
    const RunResult run = Run();
    // The first 13 figures reach 75; the run then stops at the uninstaller with 13 * 100 / 16 = 81
    // in integer division.
    std::vector<int> upToTheUninstaller(kCompleteRun.begin(), kCompleteRun.begin() + 13);
    upToTheUninstaller.push_back(13 * 100 / 16);
    EXPECT_EQ(run.progress, upToTheUninstaller);
    EXPECT_EQ(run.caption, "Installation Not Completed Successfully");
    EXPECT_FALSE(test::Exists(Windows("UninstallOVRaid5.exe")));
    EXPECT_FALSE(test::Exists(JoinPath(MenuFolder(), "Uninstall Raid5.desktop")));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown()[0].text.find("UninstallOVRaid5.exe"), std::string::npos);
    ExpectFinalRecord(run);
}

// The command-line programs come after every row, with no progress step of their own; without
// raid-mount the window could not open a virtual disk, so the run is not complete either.
TEST_F(InstallRunTest, AMissingCommandLineProgramMakesTheRunIncomplete) {
    test::FillStagingFolder(staging_, {"raid-mount"});
    const RunResult run = Run();
    // Progress still reaches 100 because these programs have no step of their own, yet the caption
    // says the run is incomplete.
    EXPECT_EQ(run.progress, kCompleteRun);
    EXPECT_EQ(run.caption, "Installation Not Completed Successfully");
    EXPECT_TRUE(test::Exists(Installed("raid-detect")));
    EXPECT_FALSE(test::Exists(Installed("raid-mount")));
    EXPECT_FALSE(test::Exists(JoinPath(MenuFolder(), "Orvane RAID5.desktop")));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_NE(boxes_.Shown()[0].text.find("The file raid-mount is missing from " + staging_ + "."),
              std::string::npos)
        << boxes_.Shown()[0].text;
    ExpectFinalRecord(run);
}

// A copy that fails (here: the installation folder's filesystem is full) is said, with the
// file and the system's reason, and the run is not called complete.
TEST_F(InstallRunTest, ACopyThatFailsIsReported) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small filesystem needs root";
    test::FillStagingFolder(staging_);
    // MOTION.avi is made 256 KiB, four times the 64k filesystem, so it is the first row that
    // cannot fit while the two before it do.
    test::WriteText(staging_ + "/MOTION.avi", std::string(256 * 1024, 'A'));
    orvane::test::TmpfsMount small(root_ / "small", "64k");
    ASSERT_TRUE(small.Mounted()) << small.Error();
    // installPath_ is pointed into the mount before Run, which reads it when building the screen.
    installPath_ = small.File("Orvane for RAID 5");
    test::MakeFolders(installPath_);
    const RunResult run = Run();
    EXPECT_EQ(run.caption, "Installation Not Completed Successfully");
    // Two rows are copied, then the third fails: figures 0, 6 and 12.
    EXPECT_EQ(run.progress, (std::vector<int>{0, 6, 12}));
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    const std::string text = boxes_.Shown()[0].text;
    EXPECT_NE(text.find("Cannot copy " + staging_ + "/MOTION.avi to " + installPath_ +
                        "/MOTION.avi: No space left on device."),
              std::string::npos)
        << text;
    // Two entries remain, OVraid5DS.exe and OVraid5.exe: there is neither a partial MOTION.avi nor
    // a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(installPath_), {}), 2)
        << "no half copy stays behind";
}

TEST_F(InstallRunTest, AnEarlierReadOnlyProgramIsReplacedAfterOk) {
    test::FillStagingFolder(staging_);
    // A read-only earlier program in the installation folder makes the screen ask before
    // replacing. The first queued answer is for that question, the second for the desktop one.
    test::WriteText(Installed("OVraid5.exe"), "earlier version", 0444);
    boxes_.QueueAnswer(BoxAnswer::Ok);
    boxes_.QueueAnswer(BoxAnswer::Yes);
    const RunResult run = Run();

    ASSERT_GE(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Orvane for RAID 5 is already installed in this folder.\n"
              "Click OK to replace the installed files, or Cancel to quit Setup.");
    EXPECT_EQ(boxes_.Shown()[0].buttons, BoxButtons::OkCancel);
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Question);
    EXPECT_EQ(run.progress, kCompleteRun);
    EXPECT_EQ(test::ReadText(Installed("OVraid5.exe")), test::StagedContent("OVraid5.exe"));
    // The replaced file takes the staged program's 0755 even though the old one was 0444.
    EXPECT_EQ(test::PermissionBits(Installed("OVraid5.exe")), 0755u);
    ExpectFinalRecord(run);
}

TEST_F(InstallRunTest, CancelOnAnEarlierInstallationEndsWithNothingDone) {
    test::FillStagingFolder(staging_);
    test::WriteText(Installed("OVraid5.exe"), "earlier version", 0444);
    boxes_.QueueAnswer(BoxAnswer::Cancel);
    const RunResult run = Run();
    // Cancel stops before any progress figure, copy or folder. The record keeps the startup
    // catalogue path and gets no product code.
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(test::ReadText(Installed("OVraid5.exe")), "earlier version");
    EXPECT_FALSE(test::Exists(Installed("OVraid5DS.exe")));
    EXPECT_FALSE(test::Exists(folders::WindowsFolder()));
    EXPECT_FALSE(run.recordWritten);
    EXPECT_EQ(test::RecordValue("FilePath"), StartupCataloguePath(staging_));
    EXPECT_FALSE(test::RecordValue("PRDCODE"));
}

TEST_F(InstallRunTest, TheScreenStaysWhileTheWorkerRuns) {
    // A 40 ms pause in the worker keeps it running long enough for the close and Escape below to
    // arrive while it works.
    setenv("ORVANE_INSTALL_PAUSE_MS", "40", 1);
    test::FillStagingFolder(staging_);
    bool stayedAfterClose = false;
    bool stayedAfterEscape = false;
    const RunResult run = Run([&](InstallProgressDialog& screen) {
        screen.close();
        // Neither close() nor Escape may end the screen while the worker runs: it must stay
        // visible.
        stayedAfterClose = screen.isVisible() && screen.WorkerRunning();
        QTest::keyClick(&screen, Qt::Key_Escape);
        stayedAfterEscape = screen.isVisible() && screen.WorkerRunning();
    });
    EXPECT_TRUE(stayedAfterClose);
    EXPECT_TRUE(stayedAfterEscape);
    EXPECT_EQ(run.progress, kCompleteRun) << "the run went on to its end";
    ExpectFinalRecord(run);
}

TEST_F(InstallRunTest, FrenchShowsTheFrenchTexts) {
    test::FillStagingFolder(staging_);
    test::WriteRecordValue("Language", "French");
    const RunResult run = Run();
    // Bind ran inside Run and read the recorded French, hence base 8.
    EXPECT_EQ(binding_.messageBase, 8);
    EXPECT_EQ(run.caption, "Installation terminée avec succès");
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text.rfind("Voulez-vous des raccourcis", 0), 0u);
}

TEST_F(InstallRunTest, AMessageTheWorkerCannotFetchEndsTheRunWhereItStands) {
    test::FillStagingFolder(staging_);
    // Everything but message 10 (base + 4, the outcome after a complete copy).
    test::WriteText(StartupCataloguePath(staging_),
                    "0 a\n1 b\n2 c\n3 d\n4 e\n5 f\n8 Installing\n9 Progress\n14 Replace?\n"
                    "15 Missing\n16 Desktop?\n92 Wait\n");
    const RunResult run = Run();
    // The copy runs to its end and only the outcome text fails. That shows the fixed parse-failure
    // text, leaves the startup values in the record and makes no menu entries.
    EXPECT_EQ(run.progress, kCompleteRun);
    EXPECT_EQ(boxes_.ShownTexts(), std::vector<std::string>{"Unable to Parse Text"});
    EXPECT_EQ(test::RecordValue("FilePath"), StartupCataloguePath(staging_)) << "no final values";
    EXPECT_FALSE(test::Exists(JoinPath(MenuFolder(), "Orvane RAID5.desktop")));
    EXPECT_FALSE(run.recordWritten);
}

TEST_F(InstallRunTest, AScreenTextThatCannotBeFetchedStopsBeforeTheWorker) {
    test::FillStagingFolder(staging_);
    // Compared with the catalogue above, this one lacks 8, 14, 15 and 16. A text the screen needs
    // is therefore missing, and Initialise fails before the worker starts.
    test::WriteText(StartupCataloguePath(staging_),
                    "0 a\n1 b\n2 c\n3 d\n4 e\n5 f\n9 Progress\n92 Wait\n");
    const RunResult run = Run();
    EXPECT_FALSE(run.initialised);
    EXPECT_EQ(boxes_.ShownTexts(), std::vector<std::string>{"Unable to Parse Text"});
    EXPECT_FALSE(test::Exists(Installed("OVraid5DS.exe")));
}

} // namespace
} // namespace orvane::setup
