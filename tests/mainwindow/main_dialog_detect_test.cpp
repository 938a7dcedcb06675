// Detect and Open as virtual disk, driven as a user would: real ext4 and FAT volumes striped
// into member images by the tests' own striper and listed as disks, the detection on its
// worker with Stop, and raid-mount as a real child serving the array through FUSE.

#include "ArrayStriper.h"
#include "DetectVolume.h"
#include "LayoutChecks.h"
#include "MainDialogFixture.h"
#include "OtherUser.h"
#include "StripedArray.h"
#include "mainwindow/DetectDialog.h"
#include "mainwindow/VirtualDisk.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <fstream>
#include <iterator>

namespace orvane::test {

// Takes the URLs the window hands to the desktop (xdg-open) instead of opening them.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // URLs received, in order of arrival.
    QList<QUrl> opened;
public slots:
    // Registered by name through QDesktopServices::setUrlHandler, which calls a slot of that name
    // instead of opening the URL, so it has to stay a slot called Open.
    void Open(const QUrl& url) { opened << url; }
};

namespace {

// Size of the spare disk listed after the members: 64 << 20 bytes, that is 64 MiB.
constexpr std::int64_t kSpareBytes = 64 << 20;

// How many mounts there are on folder or inside it.
int MountsUnder(const std::string& folder) {
    // Each line of /proc/self/mounts starts with the device and the mount point; the rest of the
    // line is read and dropped.
    std::ifstream mounts("/proc/self/mounts");
    std::string device;
    std::string point;
    std::string rest;
    int found = 0;
    while (mounts >> device >> point && std::getline(mounts, rest)) {
        // The trailing slash keeps a sibling such as view-10 from counting as inside view-1.
        if (point == folder || point.starts_with(folder + "/"))
            ++found;
    }
    return found;
}

// Reads the whole file into bytes; a file that cannot be opened gives an empty result, which the
// size checks after each call then reject.
std::vector<std::byte> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Fixture that builds real striped member images, lists them as disks in the main dialog and
// drives Detect through its modal detection dialog.
class MainDialogDetect : public MainDialogFixture {
protected:
    // Stripes a volume of `filesystem` into member images with geometry and lists them as
    // disks 0 to n-1, with one spare disk after them; false when the filesystem's tools are
    // missing.
    bool ListArray(const std::string& filesystem, const StripeGeometry& geometry) {
        // An empty volume means the filesystem's tools were not found; callers turn the false
        // result into a skip.
        volume_ = MakeVolume(scratch_, filesystem);
        if (volume_.empty())
            return false;
        array_ = std::make_unique<StripedArray>(members_, geometry, volume_);
        std::vector<Disk> disks;
        // Member m is listed as disk m with its image file's size, so after a fill the expected
        // slot numbers are simply the member numbers.
        for (std::size_t m = 0; m < array_->MemberPaths().size(); ++m) {
            const std::string& path = array_->MemberPaths()[m];
            disks.push_back({int(m), "Member " + std::to_string(m + 1),
                             std::int64_t(std::filesystem::file_size(path)), path});
        }
        // The spare gets the next disk number, n, and an empty path.
        disks.push_back({int(disks.size()), "Spare", kSpareBytes, ""});
        Open(disks);
        return true;
    }

    void Open(std::vector<Disk> disks) {
        InstallWithDisks(std::move(disks));
        // Initialise returns no value on success; anything else stops the test before the window
        // is shown.
        ASSERT_EQ(dialog_->Initialise(), std::nullopt);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    // Sets the disk count and places disks (-1: slot left empty) row by row.
    void PlaceAll(const std::vector<int>& disks) {
        // The count list is chosen by its item data, the disk count, and its handler is then
        // called directly so the slot rows match it before disks are picked.
        QComboBox* count = Combo("diskCountList");
        count->setCurrentIndex(count->findData(int(disks.size())));
        dialog_->OnDiskCountChange();
        for (std::size_t row = 0; row < disks.size(); ++row) {
            // Rows given as -1 are left empty, which is how tests leave a member absent.
            if (disks[row] >= 0)
                Pick(int(row), disks[row]);
        }
    }

    std::vector<int> SlotNumbers() {
        std::vector<int> numbers;
        // An empty slot reads as -1, the same convention as PlaceAll's input.
        for (const auto& disk : dialog_->SlotDisks())
            numbers.push_back(disk ? int(*disk) : -1);
        return numbers;
    }

    // Runs Detect; `look` runs inside the detection dialog once its worker has ended.
    void Detect(const std::function<void(DetectDialog*)>& look) {
        // Bounds how long the modal detection may stay open, so a dialog that never closes cannot
        // hang the test.
        ModalWatchdog watchdog(120000);
        bool looked = false;
        // WhenModal runs the callback while the detection dialog is modal, inside OnDetect below;
        // polling with qWait keeps events flowing so the worker's end is seen.
        WhenModal<DetectDialog>([&](DetectDialog* detection) {
            while (detection->Running())
                QTest::qWait(10);
            ExpectTidy(detection);
            look(detection);
            looked = true;
            // look may already have closed the dialog through one of its buttons, so only a dialog
            // still shown is rejected.
            if (detection->isVisible())
                detection->reject();
        });
        // OnDetect returns once the modal dialog has closed; looked proves the callback ran before
        // that.
        dialog_->OnDetect();
        EXPECT_TRUE(looked);
    }

    // No two widgets overlap and no text is cut short, in whichever window is given.
    static void ExpectTidy(QWidget* window) {
        EXPECT_EQ(Lines(Overlaps(window)), "");
        EXPECT_EQ(Lines(TextsThatDoNotFit(window)), "");
    }

    // Finds a child by object name; a miss is recorded as a failure and nullptr is returned.
    template <typename T> static T* In(QWidget* window, const char* name) {
        T* widget = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Folder holding the member images.
    TempFolder members_;
    // The filesystem image that ListArray stripes into the members; served images are compared
    // against it.
    std::vector<std::byte> volume_;
    // Owns the striped member images and their paths.
    std::unique_ptr<StripedArray> array_;
};

// One striped volume and where its disks are first placed; absentMember's image is listed but, in
// the cases here, never placed, so the fill must leave its slot empty.
struct FillCase {
    const char* name;
    const char* filesystem;
    int raidLevel; // 0 RAID 0, 1 RAID 5
    ParityLayout layout;
    int members;
    std::uint32_t blockSectors;
    std::uint64_t dataStart;
    int absentMember; // -1: all present
    std::vector<int> placed;
    int layoutKind; // what the type list must show
};

class DetectFills : public MainDialogDetect, public ::testing::WithParamInterface<FillCase> {};

TEST_P(DetectFills, TheBestCandidateFillsCountOrderTypeAndBlockSize) {
    const FillCase& c = GetParam();
    StripeGeometry geometry;
    geometry.raidLevel = c.raidLevel;
    geometry.layout = c.layout;
    geometry.memberCount = c.members;
    geometry.blockSectors = c.blockSectors;
    geometry.dataStartSector = c.dataStart;
    // Skips rather than fails when the filesystem's tools are missing.
    if (!ListArray(c.filesystem, geometry))
        GTEST_SKIP() << "filesystem tools for " << c.filesystem << " are not installed";
    // Disks are placed out of member order, or in fewer slots, so only a fill from detection can
    // give the expected order and count.
    PlaceAll(c.placed);
    ASSERT_TRUE(Child<QPushButton>("detectButton")->isEnabled());

    Detect([&](DetectDialog* detection) {
        ASSERT_FALSE(detection->Report().candidates.empty());
        auto* fill = In<QPushButton>(detection, "fillButton");
        // On failure the fit note and the report tell why Fill is hidden.
        ASSERT_TRUE(fill->isVisible())
            << In<QLabel>(detection, "fitNote")->text().toStdString()
            << In<QPlainTextEdit>(detection, "reportView")->toPlainText().toStdString();
        // Fill takes focus when the candidate fits, and the command-line view used for candidates
        // that do not fit stays hidden.
        EXPECT_TRUE(fill->hasFocus());
        EXPECT_FALSE(In<QPlainTextEdit>(detection, "commandView")->isVisible());
        EXPECT_TRUE(In<QPlainTextEdit>(detection, "reportView")
                        ->toPlainText()
                        .contains(QStringLiteral("confidence")));
        fill->click();
    });

    // Member m is disk m, as ListArray listed it, and the absent member's slot is empty: for
    // HardwareFat32OneAbsent, placed as three disks {3, 0, 1}, the fill gives four slots {0, 1,
    // -1, 3}.
    std::vector<int> expected;
    for (int m = 0; m < c.members; ++m)
        expected.push_back(m == c.absentMember ? -1 : m);
    EXPECT_EQ(SlotNumbers(), expected);
    EXPECT_EQ(Combo("diskCountList")->currentData().toInt(), c.members);
    // The type list is compared by its item data, the layout kind, not by its text.
    EXPECT_EQ(Combo("raidTypeList")->currentData().toInt(), c.layoutKind);
    EXPECT_EQ(Combo("blockSizeList")->currentData().toUInt(), c.blockSectors);
    // The level text follows the filled candidate: RAID 0 for raidLevel 0, otherwise RAID 5.
    EXPECT_EQ(Child<QLabel>("raidLevelText")->text().toStdString(),
              c.raidLevel == 0 ? "RAID 0" : "RAID 5");
    EXPECT_TRUE(Child<QPushButton>("startButton")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>("openViewButton")->isEnabled());
    ExpectTidy(dialog_.get());
    // Clear List brings the window back to its own level.
    dialog_->OnClearList();
    // Clear List must also undo a RAID 0 fill's level text, so after it the text reads RAID 5 in
    // every case.
    EXPECT_EQ(Child<QLabel>("raidLevelText")->text().toStdString(), "RAID 5");
}

// Small FAT volumes carry enough self-locating structures to place every member of a RAID 5;
// a small ext4 volume places those of a RAID 0.
INSTANTIATE_TEST_SUITE_P(StripedVolumes, DetectFills,
                         ::testing::Values(FillCase{"SoftwareFat32",
                                                    "fat32",
                                                    1,
                                                    ParityLayout::LeftSymmetric,
                                                    4,
                                                    128,
                                                    63,
                                                    -1,
                                                    {2, 0, 3, 1},
                                                    0},
                                           FillCase{"HardwareFat32OneAbsent",
                                                    "fat32",
                                                    1,
                                                    ParityLayout::LeftAsymmetric,
                                                    4,
                                                    64,
                                                    0,
                                                    2,
                                                    {3, 0, 1},
                                                    1},
                                           FillCase{"HardwareExt4Raid0",
                                                    "ext4",
                                                    0,
                                                    ParityLayout::LeftSymmetric,
                                                    3,
                                                    16,
                                                    0,
                                                    -1,
                                                    {1, 2, 0},
                                                    1}),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                             // Test names come from the case names.
                             return std::string(info.param.name);
                         });

// Data from sector 2048 matches neither type, so the dialog shows a raid-linearize command instead
// of Fill, and the slots keep their placing.
TEST_F(MainDialogDetect, ACandidateTheWindowCannotHoldShowsItsCommandLine) {
    StripeGeometry geometry;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 32;
    geometry.dataStartSector = 2048; // neither type's data start
    if (!ListArray("fat32", geometry))
        GTEST_SKIP() << "filesystem tools for fat32 are not installed";
    // Slots are placed out of order; the expected command still lists the member images in member
    // order, paths[0] to paths[3], as detection found them.
    PlaceAll({1, 3, 2, 0});
    const std::vector<int> before = SlotNumbers();

    Detect([&](DetectDialog* detection) {
        EXPECT_FALSE(In<QPushButton>(detection, "fillButton")->isVisible());
        auto* command = In<QPlainTextEdit>(detection, "commandView");
        ASSERT_TRUE(command->isVisible());
        const auto& paths = array_->MemberPaths();
        // OUTPUT appears literally in the command, and the paths are joined by single spaces.
        const QString expected = QString::fromStdString(
            "raid-linearize --level 5 --layout left-symmetric --block-sectors 32 --data-start "
            "2048 -o OUTPUT " +
            paths[0] + " " + paths[1] + " " + paths[2] + " " + paths[3]);
        EXPECT_EQ(command->toPlainText().toStdString(), expected.toStdString());
        EXPECT_TRUE(In<QLabel>(detection, "fitNote")->text().contains("sector 2048"));
        auto* copy = In<QPushButton>(detection, "copyButton");
        // Copy takes focus here in place of Fill, and a click puts exactly the shown command on
        // the clipboard.
        EXPECT_TRUE(copy->hasFocus());
        copy->click();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected.toStdString());
        // The command can be selected and copied by hand too, but not changed.
        EXPECT_TRUE(command->isReadOnly());
        EXPECT_TRUE(command->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Tab order from the report view, with the hidden Fill button left out of it.
        EXPECT_EQ(TabChain(In<QPlainTextEdit>(detection, "reportView")),
                  (QStringList{"reportView", "commandView", "copyButton", "openViewButton",
                               "closeButton"}));
    });
    // Nothing was filled, so the slots are as PlaceAll left them.
    EXPECT_EQ(SlotNumbers(), before);
}

TEST_F(MainDialogDetect, StopEndsTheDetectionWhileItReads) {
    // Disks large enough that reading the samples (256 MiB of each) takes a while.
    constexpr std::int64_t kLarge = std::int64_t{4} << 30;
    // Three 4 GiB disks (4 << 30 bytes) with empty paths.
    Open({{0, "Large A", kLarge, ""}, {1, "Large B", kLarge, ""}, {2, "Large C", kLarge, ""}});
    PlaceAll({0, 1, 2});
    ModalWatchdog watchdog(60000);
    bool looked = false;
    WhenModal<DetectDialog>([&](DetectDialog* detection) {
        auto* stop = In<QPushButton>(detection, "stopButton");
        EXPECT_TRUE(stop->isVisible());
        // Waits until the worker has read something, or has already ended, pumping events so its
        // progress arrives; Stop is then pressed mid-read.
        while (detection->BytesRead() == 0 && detection->Running())
            QCoreApplication::processEvents();
        stop->click();
        while (detection->Running())
            QTest::qWait(10);
        EXPECT_TRUE(detection->Stopped());
        // Fewer bytes read than planned shows Stop cut the reading short, and no candidate is
        // drawn from the partial read.
        EXPECT_LT(detection->BytesRead(), detection->BytesPlanned());
        EXPECT_TRUE(detection->Report().candidates.empty());
        EXPECT_EQ(In<QLabel>(detection, "statusText")->text(),
                  "Detection stopped: nothing was concluded.");
        EXPECT_FALSE(stop->isVisible());
        // With Stop hidden, focus moves to Close.
        EXPECT_TRUE(In<QPushButton>(detection, "closeButton")->hasFocus());
        ExpectTidy(detection);
        looked = true;
        detection->reject();
    });
    dialog_->OnDetect();
    EXPECT_TRUE(looked);
    // A stopped detection changes no slot.
    EXPECT_EQ(SlotNumbers(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MainDialogDetect, ClosingTheDetectionWhileItReadsStopsIt) {
    constexpr std::int64_t kLarge = std::int64_t{4} << 30;
    Open({{0, "Large A", kLarge, ""}, {1, "Large B", kLarge, ""}, {2, "Large C", kLarge, ""}});
    PlaceAll({0, 1, 2});
    ModalWatchdog watchdog(60000);
    DetectDialog* seen = nullptr;
    // Closes the dialog while the worker is still reading.
    WhenModal<DetectDialog>([&](DetectDialog* detection) {
        while (detection->BytesRead() == 0 && detection->Running())
            QCoreApplication::processEvents();
        seen = detection;
        detection->reject(); // Esc or the close box
        // Right after reject, the dialog must either still be shown or have a worker that is no
        // longer running; it must not be gone while the worker still runs.
        EXPECT_TRUE(detection->isVisible() || !detection->Running());
    });
    dialog_->OnDetect();
    // seen being set proves the modal callback ran.
    ASSERT_NE(seen, nullptr);
}

class MainDialogView : public MainDialogDetect {
protected:
    // Opening a view needs /dev/fuse readable and writable and fusermount3 on the path; without
    // either the test skips. File URLs are routed to urls_ so nothing is opened on the desktop.
    void SetUp() override {
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "/dev/fuse is missing: no FUSE here";
        if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "fusermount3 is not installed";
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls_, "Open");
    }
    // Removes the file handler so that later URLs are not sent to this fixture's recorder, which
    // is destroyed with it.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    void InstallViewProgram() {
        // Copies the built raid-mount, whose path ORVANE_RAID_MOUNT gives, into the install folder
        // where the window looks for it; until this runs, Open reports it missing.
        std::filesystem::copy_file(ORVANE_RAID_MOUNT, install_.File("raid-mount"));
    }

    UrlRecorder urls_;
    // runtime_ is declared before runtimeVariable_, and members are built in declaration order, so
    // the folder exists before XDG_RUNTIME_DIR points at it.
    TempFolder runtime_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.Path()};
};

TEST_F(MainDialogView, OpenServesTheArrayAndClosingTheWindowUnmountsIt) {
    StripeGeometry geometry;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 128;
    geometry.dataStartSector = 63;
    if (!ListArray("ext4", geometry))
        GTEST_SKIP() << "filesystem tools for ext4 are not installed";
    InstallViewProgram();
    // With slot 1 left empty, the view has to rebuild that member from the other three for the
    // served image to match.
    PlaceAll({0, -1, 2, 3}); // the second member absent: served rebuilt

    dialog_->OnOpenVirtualDisk();
    ASSERT_EQ(boxes_.ShownTexts(), std::vector<std::string>{});
    ASSERT_NE(dialog_->View(), nullptr);
    const std::string folder = dialog_->View()->Folder().toStdString();
    // The first view goes to the runtime folder's orvane/view-1, and orvane itself must be private
    // to the user, mode 0700.
    EXPECT_EQ(folder, runtime_.Path() + "/orvane/view-1");
    struct stat info {};
    ASSERT_EQ(::stat((runtime_.Path() + "/orvane").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Exactly one mount at or under the view's folder.
    EXPECT_EQ(MountsUnder(folder), 1);
    ASSERT_EQ(urls_.opened.size(), 1);
    // The view's folder, not the image, is handed to the desktop, exactly once.
    EXPECT_EQ(urls_.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder)));

    const std::vector<std::byte> served = ReadAll(folder + "/volume.img");
    const std::vector<std::byte>& image = array_->Image();
    // served may be longer than the volume; its start must equal the volume and, as far as both
    // reach, the striped array's own image.
    ASSERT_GE(served.size(), volume_.size());
    EXPECT_TRUE(std::equal(volume_.begin(), volume_.end(), served.begin()));
    const std::size_t common = std::min(served.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + std::ptrdiff_t(common), served.begin()));

    // A second Open ends the first view and serves the slots as they are now.
    Pick(1, 1);
    // Open again with slot 1 now holding disk 1.
    dialog_->OnOpenVirtualDisk();
    ASSERT_NE(dialog_->View(), nullptr);
    const std::string second = dialog_->View()->Folder().toStdString();
    // One mount under the whole runtime folder means the first view was unmounted when the second
    // opened.
    EXPECT_EQ(MountsUnder(runtime_.Path()), 1);
    EXPECT_EQ(MountsUnder(second), 1);
    const std::vector<std::byte> again = ReadAll(second + "/volume.img");
    EXPECT_TRUE(std::equal(volume_.begin(), volume_.end(), again.begin()));

    // Closing the window ends the view: no mount remains and both view folders are removed.
    dialog_->reject(); // the close box or Exit
    EXPECT_EQ(dialog_->View(), nullptr);
    EXPECT_EQ(MountsUnder(runtime_.Path()), 0);
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A detected array the window's lists cannot hold (data from sector 2048) is served as detected:
// its own geometry, the members in the order detection found, not the slots' order.
TEST_F(MainDialogView, ADetectedArrayTheWindowCannotHoldOpensAsAVirtualDisk) {
    StripeGeometry geometry;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 32;
    geometry.dataStartSector = 2048;
    if (!ListArray("fat32", geometry))
        GTEST_SKIP() << "filesystem tools for fat32 are not installed";
    InstallViewProgram();
    // The slots are out of member order, so the served image can only equal the volume if the view
    // uses the order detection found.
    PlaceAll({1, 3, 2, 0});
    const std::vector<int> before = SlotNumbers();

    Detect([&](DetectDialog* detection) {
        auto* open = In<QPushButton>(detection, "openViewButton");
        ASSERT_TRUE(open->isVisible());
        open->click();
    });
    ASSERT_EQ(boxes_.ShownTexts(), std::vector<std::string>{});
    ASSERT_NE(dialog_->View(), nullptr);
    const std::string folder = dialog_->View()->Folder().toStdString();
    EXPECT_EQ(MountsUnder(folder), 1);
    ASSERT_EQ(urls_.opened.size(), 1);
    const std::vector<std::byte> served = ReadAll(folder + "/volume.img");
    ASSERT_GE(served.size(), volume_.size());
    EXPECT_TRUE(std::equal(volume_.begin(), volume_.end(), served.begin()));
    EXPECT_EQ(SlotNumbers(), before) << "the slots stay as placed";

    dialog_->reject();
    EXPECT_EQ(MountsUnder(runtime_.Path()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Another user's private image is linked into a slot's name after the window has checked
// the slot (here by the program started as raid-mount, just before it runs the real one): the
// view serves the image the window checked, never what the name leads to by then.
TEST_F(MainDialogView, TheViewReadsTheMembersTheWindowCheckedNotWhatTheirNamesLeadToLater) {
    // A second account has to own the private image; without one the test skips with the reason
    // given.
    const OtherUser victim;
    if (!victim.Unavailable().empty())
        GTEST_SKIP() << victim.Unavailable();
    StripeGeometry geometry;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 128;
    geometry.dataStartSector = 63;
    if (!ListArray("ext4", geometry))
        GTEST_SKIP() << "filesystem tools for ext4 are not installed";
    const std::string slot = array_->MemberPaths()[1];
    const std::string privateImage = scratch_.File("private.img");
    // The private image has the member's size but pattern bytes, and is owned by the other user
    // and readable only by her, mode 0600.
    WriteWholeFile(privateImage, PatternBytes(std::filesystem::file_size(slot), 9));
    ASSERT_EQ(::chown(privateImage.c_str(), victim.Uid(), victim.Gid()), 0);
    ASSERT_EQ(::chmod(privateImage.c_str(), 0600), 0);
    const std::string program = install_.File("raid-mount");
    // The script installed as raid-mount renames the member to .checked, puts a link to the
    // private image at the member's name, and then runs the real raid-mount with the same
    // arguments; if the rename or link fails it exits with 3.
    std::ofstream(program) << "#!/bin/sh\nmv '" << slot << "' '" << slot << ".checked' && ln -s '"
                           << privateImage << "' '" << slot << "' || exit 3\nexec '"
                           << ORVANE_RAID_MOUNT << "' \"$@\"\n";
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    PlaceAll({0, 1, 2, 3});

    dialog_->OnOpenVirtualDisk();
    ASSERT_EQ(boxes_.ShownTexts(), std::vector<std::string>{});
    ASSERT_NE(dialog_->View(), nullptr);
    // The link being there shows the script ran before the view read the members.
    EXPECT_TRUE(std::filesystem::is_symlink(slot)) << "the link was not put in place";
    const std::vector<std::byte> served =
        ReadAll(dialog_->View()->Folder().toStdString() + "/volume.img");
    ASSERT_GE(served.size(), volume_.size());
    // The private image holds only pattern bytes, so a served image equal to the volume means
    // member 1 was read from the file the window checked, now renamed.
    EXPECT_TRUE(std::equal(volume_.begin(), volume_.end(), served.begin()));
    dialog_->reject();
    EXPECT_EQ(MountsUnder(runtime_.Path()), 0);
}

// Without a runtime folder the view's folder goes to the shared temporary folder, where
// another user may already hold any fixed name (her folder, her link): the view gets a fresh
// folder of its own there and is served as usual.
TEST_F(MainDialogView, WithoutARuntimeFolderTheViewGetsAFreshFolderOfItsOwn) {
    const OtherUser she;
    if (!she.Unavailable().empty())
        GTEST_SKIP() << she.Unavailable();
    StripeGeometry geometry;
    geometry.layout = ParityLayout::LeftSymmetric;
    geometry.memberCount = 4;
    geometry.blockSectors = 128;
    geometry.dataStartSector = 63;
    if (!ListArray("ext4", geometry))
        GTEST_SKIP() << "filesystem tools for ext4 are not installed";
    InstallViewProgram();
    PlaceAll({0, 1, 2, 3});
    // A folder owned by her that must stay empty: nothing of the view may end up in it through her
    // link.
    const std::string hers = she.OwnFolder();
    ASSERT_FALSE(hers.empty());
    struct Case {
        const char* name;
        std::string planted; // what she runs in the shared folder beforehand
    };
    // Each case plants something at the name orvane in the shared folder before Open: a folder of
    // hers writable by everyone, or a link to her own folder.
    const std::vector<Case> cases{
        {"her folder at the name", "mkdir -m 0777 orvane"},
        {"her link at the name", "ln -s " + hers + " orvane"},
    };
    // XDG_RUNTIME_DIR is unset for the whole loop, so TMPDIR decides where the view's folder goes.
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    std::string earlier;
    std::vector<std::string> sharedFolders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh shared folder per case, made writable by all and sticky (01777) like /tmp, so
        // each case starts with only her planted entry in it.
        char pattern[] = "/tmp/orvane-shared-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::string shared = pattern;
        sharedFolders.push_back(shared);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        // She runs the planting command inside the shared folder as herself; it must succeed.
        ASSERT_EQ(she.Do("cd " + shared + " && " + c.planted), 0);
        const ScopedEnvironment temporary("TMPDIR", shared);

        dialog_->OnOpenVirtualDisk();
        ASSERT_EQ(boxes_.ShownTexts(), std::vector<std::string>{});
        ASSERT_NE(dialog_->View(), nullptr);
        const std::string folder = dialog_->View()->Folder().toStdString();
        // The view's folder lies inside the shared folder but never under the planted orvane name.
        EXPECT_EQ(folder.rfind(shared + "/", 0), 0u) << folder;
        EXPECT_NE(folder.rfind(shared + "/orvane/", 0), 0u) << folder;
        struct stat info {};
        // lstat does not follow a link, so a link at the folder's name fails the directory check;
        // the folder must be ours, with no group or other permission bits.
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & 077, 0u) << "others may enter the view's folder";
        EXPECT_EQ(MountsUnder(folder), 1);
        const std::vector<std::byte> served = ReadAll(folder + "/volume.img");
        ASSERT_GE(served.size(), volume_.size());
        EXPECT_TRUE(std::equal(volume_.begin(), volume_.end(), served.begin()));
        EXPECT_TRUE(std::filesystem::is_empty(hers));
        // From the second case on, opening again must have removed the previous case's view
        // folder.
        if (!earlier.empty()) {
            EXPECT_FALSE(std::filesystem::exists(earlier)) << "the first view's folder stays";
        }
        earlier = folder;
    }
    dialog_->reject();
    // Closing removes the last view folder and leaves no mount there.
    EXPECT_FALSE(std::filesystem::exists(earlier));
    EXPECT_EQ(MountsUnder(earlier), 0);
    // Her folder and the shared folders are removed here; they were made outside the fixture's
    // temporary folders.
    std::filesystem::remove_all(hers);
    for (const std::string& shared : sharedFolders)
        std::filesystem::remove_all(shared);
}

TEST_F(MainDialogView, ProblemsAreToldInAMessageBox) {
    StripeGeometry geometry;
    // Only count and start are set, so layout and block size keep StripeGeometry's defaults.
    geometry.memberCount = 3;
    geometry.dataStartSector = 63;
    if (!ListArray("fat32", geometry))
        GTEST_SKIP() << "filesystem tools for fat32 are not installed";
    PlaceAll({0, 1, 2});

    // raid-mount not installed beside the window program.
    dialog_->OnOpenVirtualDisk();
    // No raid-mount has been installed yet, so this Open shows one error box naming the install
    // folder and opens no view.
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "raid-mount is missing from the installation folder " + install_.Path() + ".");
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
    EXPECT_EQ(dialog_->View(), nullptr);

    // raid-mount refuses: the mount fails and its own line says why; nothing stays behind.
    InstallViewProgram();
    ::truncate(array_->MemberPaths()[1].c_str(), 0); // the member lost its data since listing
    // Member 1 was cut to zero bytes after being listed, so raid-mount refuses it; the second box
    // begins with the fixed sentence and mentions raid-mount.
    dialog_->OnOpenVirtualDisk();
    ASSERT_EQ(boxes_.Shown().size(), 2u) << Lines(boxes_.ShownTexts());
    EXPECT_EQ(dialog_->View(), nullptr);
    const std::string text = boxes_.Shown()[1].text;
    EXPECT_EQ(text.rfind("The virtual disk could not be opened:\n", 0), 0u) << text;
    EXPECT_NE(text.find("raid-mount"), std::string::npos) << text;
    // The failed Open leaves no view folder behind.
    EXPECT_FALSE(std::filesystem::exists(runtime_.Path() + "/orvane/view-1"));
}

} // namespace
} // namespace orvane::test

#include "main_dialog_detect_test.moc"
