/*
 * Builds and runs the main window. The constructor loads the form, fills the type and block-size
 * lists and wires each control to its handler. Initialise must run before the window is shown: it
 * reads the install folder, runs the disk probe and builds the member list from the disk
 * inventory. Each slot's disk cell stores the placed disk number as item data, which SlotDisks
 * reads back and FindDisk maps to an entry of disks_. Help and the pane pictures are looked up in
 * the install folder, and every way of closing passes through done, which ends any open virtual
 * disk.
 */
#include "MainDialog.h"

#include "AboutDialog.h"
#include "HelpWindow.h"
#include "VirtualDisk.h"
#include "engineui/ByteText.h"
#include "engineui/NameToolTip.h"
#include "inventory/DiskInventory.h"
#include "inventory/FindFileNoCase.h"
#include "inventory/Registry.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_MainDialog.h"
#include "widgets/ArtworkStyle.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QShortcut>

namespace orvane {
namespace {

const char* const kAboutMenuText = "&About Orvane RAID 5...";
const char* const kHelpMenuText = "&Help";
const char* const kNotInstalledMessage = "Orvane is not installed properly";
const char* const kHelpFileName = "OrvaneHelp.chm";

// The icons of Start and Exit (the program's icon resources 143 and 144).
constexpr int kStartIcon = 143;
constexpr int kExitIcon = 144;

// Layout kinds as the type list holds them.
constexpr int kSoftwareArray = 0;
constexpr int kHardwareArray = 1;
// What a software array uses, whatever the block size list shows.
constexpr int kSoftwareBlockSectors = 128;

} // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MainDialog) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    appIcon = QIcon(QStringLiteral(":/raid/icon128.png"));
    setWindowIcon(appIcon);
    ui->bannerPicture->setPixmap(QPixmap(QStringLiteral(":/raid/bitmap145.png")));
    FillParameterLists();

    // The table, its viewport (which receives the mouse clicks) and the chooser all pass their
    // events through eventFilter.
    ui->memberList->installEventFilter(this);
    ui->memberList->viewport()->installEventFilter(this);
    ui->diskChooser->installEventFilter(this);
    // Eliding in the middle keeps both ends of a long disk name visible in the open list.
    ui->diskChooser->view()->setTextElideMode(Qt::ElideMiddle);

    // activated fires only on a user's choice, not on setCurrentIndex. Initialise and
    // ApplyDetected can therefore set the lists without running these handlers.
    connect(ui->diskChooser, &QComboBox::activated, this, [this] { OnChooserSelChange(); });
    connect(ui->diskCountList, &QComboBox::activated, this, [this] { OnDiskCountChange(); });
    connect(ui->raidTypeList, &QComboBox::activated, this, [this] { OnTypeChange(); });
    connect(ui->blockSizeList, &QComboBox::activated, this, [this] { OnBlockSizeChange(); });
    connect(ui->raidLevelList, &QComboBox::activated, this, [this] { OnLevelChange(); });
    connect(ui->clearListButton, &QPushButton::clicked, this, [this] { OnClearList(); });
    connect(ui->detectButton, &QPushButton::clicked, this, [this] { OnDetect(); });
    connect(ui->openViewButton, &QPushButton::clicked, this, [this] { OnOpenVirtualDisk(); });
    connect(ui->startButton, &QPushButton::clicked, this, [this] { OnStart(); });
    // Exit rejects, which goes through done and so also ends the virtual disk.
    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::reject);
    // HelpContents is F1 on most desktops, and the shortcut works wherever the focus is in the
    // window.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { OnHelp(); });
}

MainDialog::~MainDialog() = default;

void MainDialog::done(int result) {
    // Dropping the virtual disk before QDialog::done ends it whichever way the window is closed.
    view_.reset();
    QDialog::done(result);
}

void MainDialog::FillParameterLists() {
    ui->raidTypeList->addItem(QStringLiteral("S/W RAID"), kSoftwareArray);
    ui->raidTypeList->addItem(QStringLiteral("H/W RAID"), kHardwareArray);
    // Adds eight sizes: 8, 16, 32 and so on up to 1024 sectors, each shown with its KiB at two
    // sectors per KiB and holding its sector count as data.
    for (int sectors = 8; sectors <= 1024; sectors *= 2) {
        ui->blockSizeList->addItem(QStringLiteral("%1 (%2 KiB)").arg(sectors).arg(sectors / 2),
                                   sectors);
    }
    // Until a hardware block size is chosen, the remembered hardware choice is the 128-sector
    // entry, which is index 4.
    hardwareBlockIndex_ = ui->blockSizeList->findData(kSoftwareBlockSectors);
}

std::optional<int> MainDialog::Initialise() {
    installFolder_ = ReadRegString(store::Root::ClassesRoot, "OrvaneRWD5", "FilePath");
    // With no install record, the process ends with status 0 after the message.
    if (installFolder_.empty()) {
        ShowMessageBox(kNotInstalledMessage, BoxIcon::Error);
        return 0;
    }

    // The probe's outcome decides the exit status: refused ends with 0, a failed subkey with 1,
    // and only Proceed goes on.
    switch (RunProbe(installFolder_)) {
    case ProbeResult::Proceed:
        break;
    case ProbeResult::Refused:
        return 0;
    case ProbeResult::SubkeyFailed:
        return 1;
    }

    StyleControls();
    ui->diskChooser->hide();
    // RebuildMemberList fills the disk count list the first time, so the member rows follow that
    // list's current entry.
    ui->diskCountList->setCurrentIndex(0);
    ui->raidTypeList->setCurrentIndex(0);
    ui->blockSizeList->setCurrentIndex(ui->blockSizeList->findData(kSoftwareBlockSectors));
    // Index 1 is RAID 5, the level the window starts with.
    ui->raidLevelList->setCurrentIndex(1);
    RebuildMemberList();
    StyleButtons();
    // Called after the lists are set, because ShowTypeNote reads the type and level from them.
    ShowTypeNote();
    FollowGrid();
    return std::nullopt;
}

void MainDialog::StyleControls() {
    const QColor captionBlue(16, 140, 231);
    // The setters return the group so that both calls can be chained.
    ui->diskSelectionGroup->SetCaptionColor(captionBlue).SetCaptionBold(true);
    ui->parametersGroup->SetCaptionColor(captionBlue).SetCaptionBold(true);

    ui->memberList->setShowGrid(true);
    ui->memberList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->memberList->verticalHeader()->setDefaultSectionSize(26);

    QPalette quiet = ui->typeNote->palette();
    // Both notes share the same muted text colour.
    quiet.setColor(QPalette::WindowText, artwork::style::kSlate);
    ui->typeNote->setPalette(quiet);
    ui->selectionNote->setPalette(quiet);
}

void MainDialog::StyleButtons() {
    const QColor hoverGreen(0, 128, 0);
    ui->startButton->SetIcons(kStartIcon, 0);
    ui->startButton->ShiftStateColor(IconButton::HoverBack, 30, true);
    ui->startButton->SetStateColor(IconButton::HoverText, hoverGreen, true);
    ui->startButton->SetIconPlacement(static_cast<int>(IconPlacement::IconRight), true);
    ui->exitButton->SetIcons(kExitIcon, 0);
    ui->exitButton->ShiftStateColor(IconButton::HoverBack, 30, true);
    ui->exitButton->SetStateColor(IconButton::HoverText, hoverGreen, true);
}

void MainDialog::ShowTypeNote() {
    // Reads the type from the item's data rather than its index, so the order of the type list
    // does not matter.
    const bool hardware = ui->raidTypeList->currentData().toInt() == kHardwareArray;
    const bool striped = ui->raidLevelList->currentIndex() == 0;
    if (striped) {
        ui->typeNote->setText(
            hardware ? QStringLiteral("A hardware array (a controller's RAID 0): data from "
                                      "sector 0, blocks of the size you choose.")
                     : QStringLiteral("A software array (the operating system's own RAID 0): "
                                      "data from sector 63, blocks of 128 sectors (64 KiB)."));
        return;
    }
    ui->typeNote->setText(
        hardware ? QStringLiteral("A hardware array (a controller's RAID 5): data from sector 0, "
                                  "blocks of the size you choose, parity left-asymmetric.")
                 : QStringLiteral("A software array (the operating system's own RAID 5): data "
                                  "from sector 63, blocks of 128 sectors (64 KiB), parity "
                                  "left-symmetric."));
}

void MainDialog::SetLevel(int level) {
    ui->raidLevelList->setCurrentIndex(level);
    // The label beside the list always shows the list's current level.
    ui->raidLevelText->setText(ui->raidLevelList->currentText());
}

void MainDialog::RebuildMemberList() {
    QTableWidget& list = *ui->memberList;
    list.setColumnCount(3);
    list.setHorizontalHeaderLabels(
        {QStringLiteral("Drive Number"), QStringLiteral("Disk Number"), QStringLiteral("Size")});
    QHeaderView& header = *list.horizontalHeader();
    header.setSectionResizeMode(0, QHeaderView::Fixed);
    header.setSectionResizeMode(1, QHeaderView::Stretch);
    header.setSectionResizeMode(2, QHeaderView::Fixed);
    list.setColumnWidth(0, 84);
    list.setColumnWidth(2, 84);
    for (int column = 0; column < 3; ++column)
        list.horizontalHeaderItem(column)->setTextAlignment(
            (column == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);

    // Replacing disks_ leaves any pointer that FindDisk returned earlier dangling. It also means
    // the chooser must be empty beforehand, or its entries would be added twice.
    disks_ = ListDisks();
    for (const DiskEntry& disk : disks_) {
        QString text = QString::fromStdString(disk.label);
        // A disk that reports 0 sectors shows only its label.
        if (disk.sectors > 0)
            text += QStringLiteral("   (%1)").arg(
                QString::fromStdString(ShortSize(disk.sectors * kSectorBytes)));
        // The chooser item carries the disk number as data, and its tooltip gives the device path.
        ui->diskChooser->addItem(text, int(disk.diskNumber));
        ui->diskChooser->setItemData(ui->diskChooser->count() - 1, NameToolTip(disk.devicePath),
                                     Qt::ToolTipRole);
    }
    if (!disks_.empty())
        ui->diskChooser->setCurrentIndex(0);

    // Offers 3 up to the number of listed disks, for example 3, 4 and 5 for five disks. With fewer
    // than three disks the list stays empty, currentData is invalid and the table gets 0 rows.
    if (ui->diskCountList->count() == 0) {
        for (int count = 3; count <= static_cast<int>(disks_.size()); ++count)
            ui->diskCountList->addItem(QString::number(count), count);
        ui->diskCountList->setCurrentIndex(0);
    }

    const int rows = ui->diskCountList->currentData().toInt();
    list.setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        list.setItem(row, 0, new QTableWidgetItem(QStringLiteral("Drive %1").arg(row + 1)));
        // The disk cell starts with no user data, which SlotDisks reads as an empty slot.
        list.setItem(row, 1, new QTableWidgetItem(QString()));
        auto* size = new QTableWidgetItem(QString());
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        list.setItem(row, 2, size);
    }
}

void MainDialog::ClearMemberList() {
    // The chooser is closed first so it does not stay over a row that is about to be removed.
    CloseChooser(false);
    ui->diskChooser->clear();
    // clear also removes the header items, so RebuildMemberList has to set them again. The disk
    // count list is kept.
    ui->memberList->clear();
    ui->memberList->setRowCount(0);
    ui->memberList->setColumnCount(0);
}

void MainDialog::ShowPanePicture(const char* fileName) {
    const std::string path = FindFileNoCase(installFolder_, fileName);
    const QPixmap picture(QString::fromStdString(path));
    // A missing or unreadable picture leaves the pane as it was.
    if (!path.empty() && !picture.isNull())
        ui->panePicture->setPixmap(picture);
}

std::vector<std::optional<DiskNumber>> MainDialog::SlotDisks() const {
    std::vector<std::optional<DiskNumber>> placed;
    for (int row = 0; row < ui->memberList->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->memberList->item(row, 1);
        const QVariant disk = item ? item->data(Qt::UserRole) : QVariant();
        // There is one entry per row, with gaps kept: three rows with disk 2 only in the middle
        // give {nothing, 2, nothing}.
        placed.push_back(disk.isValid() ? std::optional<DiskNumber>(DiskNumber(disk.toInt()))
                                        : std::nullopt);
    }
    return placed;
}

// A linear search of disks_. The result stays valid only until the next RebuildMemberList.
const DiskEntry* MainDialog::FindDisk(DiskNumber number) const {
    for (const DiskEntry& disk : disks_) {
        if (disk.diskNumber == number)
            return &disk;
    }
    return nullptr;
}

void MainDialog::OnAbout() {
    AboutDialog about(this);
    // The About box's help request opens the same help window as F1.
    connect(&about, &AboutDialog::HelpRequested, this, [this] { OnHelp(); });
    about.exec();
}

void MainDialog::OnHelp() {
    const std::string path = FindFileNoCase(installFolder_, kHelpFileName);
    QString problem;
    if (path.empty())
        problem =
            QStringLiteral("The help file %1 is missing from the installation folder %2.")
                .arg(QString::fromLatin1(kHelpFileName), QString::fromStdString(installFolder_));
    // The help window is created and loaded once, then reused. A missing file is reported even
    // when a window already exists.
    if (problem.isEmpty() && !help_) {
        auto* window = new HelpWindow(this);
        problem = window->Load(QString::fromStdString(path));
        // A window that failed to load is deleted and help_ stays null, so the next request tries
        // again.
        if (problem.isEmpty())
            help_ = window;
        else
            delete window;
    }
    if (!problem.isEmpty()) {
        ShowMessageBox(problem.toStdString(), BoxIcon::Error);
        return;
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc never press a button or close the window: the user may be in the middle
    // of placing disks. Everything else (Tab and Shift+Tab above all) as in any dialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* help = menu.addAction(QString::fromLatin1(kHelpMenuText));
    // Only labels the entry with F1; the key itself is handled by the shortcut made in the
    // constructor.
    help->setShortcut(QKeySequence::HelpContents);
    menu.addSeparator();
    QAction* about = menu.addAction(QString::fromLatin1(kAboutMenuText));
    // exec blocks until the menu closes and returns null when it is dismissed, which matches
    // neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == about)
        OnAbout();
    else if (chosen == help)
        OnHelp();
}

} // namespace orvane
