/*
 * Sets up the main dialog and the parts its handlers share. The constructor builds the form and
 * wires each list's activated signal and each button to a handler. It also filters mouse presses
 * on the member list and focus loss of the disk chooser. Initialise then reads the install record,
 * runs the probe and fills the controls. ClearMemberList and RebuildMemberList are used as a pair
 * to refill the slots and the chooser, and SlotTexts reads the slots back for Start and for the
 * chooser's duplicate check.
 */
#include "MainDialog.h"

#include "AboutDialog.h"
#include "ControlIds.h"
#include "inventory/DiskInventory.h"
#include "inventory/FindFileNoCase.h"
#include "inventory/InstallFolder.h"
#include "inventory/Registry.h"
#include "platform/MessageBox.h"
#include "ui_MainDialog.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

namespace orvane {
namespace {

// String resource 101: the window-menu item that opens the About box.
const char* const kAboutMenuText = "&About Orvane RAID 5...";

// Shown when the install record gives no FilePath; Initialise then ends the process with status 0.
const char* const kNotInstalledMessage = "Orvane is not installed properly";

} // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MainDialog) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    appIcon = QIcon(QStringLiteral(":/raid/icon128.png"));
    setWindowIcon(appIcon);
    ui->bannerPicture->setPixmap(QPixmap(QStringLiteral(":/raid/bitmap145.png")));

    // Presses are caught on the viewport, where the cells are drawn, so eventFilter can map their
    // position to a row and column; the chooser is watched for losing the focus so it can hide
    // itself.
    ui->memberList->viewport()->installEventFilter(this);
    ui->diskChooser->installEventFilter(this);

    // activated fires only for a pick the user makes, so the setCurrentIndex calls in Initialise
    // and RebuildMemberList never run these handlers.
    connect(ui->diskChooser, &QComboBox::activated, this, [this] { OnChooserSelChange(); });
    connect(ui->diskCountList, &QComboBox::activated, this, [this] { OnDiskCountChange(); });
    connect(ui->raidTypeList, &QComboBox::activated, this, [this] { OnTypeChange(); });
    connect(ui->blockSizeList, &QComboBox::activated, this, [this] { OnBlockSizeChange(); });
    connect(ui->raidLevelList, &QComboBox::activated, this, [this] { OnLevelChange(); });
    connect(ui->clearListButton, &QPushButton::clicked, this, [this] { OnClearList(); });
    connect(ui->startButton, &QPushButton::clicked, this, [this] { OnStart(); });
    // Exit rejects the dialog, which ends the exec call in RunRaidApp.
    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::reject);
}

MainDialog::~MainDialog() = default;

std::optional<int> MainDialog::Initialise() {
    // An empty result stops start-up with the not-installed message and exit status 0.
    const std::string folder = ReadRegString(store::Root::ClassesRoot, "OrvaneRWD5", "FilePath");
    if (folder.empty()) {
        ShowMessageBox(kNotInstalledMessage, BoxIcon::Error);
        return 0;
    }
    // Set before anything here looks files up in the folder, such as the pane picture below.
    SetInstallFolder(folder);

    // Refused ends with status 0 and SubkeyFailed with status 1; only Proceed goes on to build the
    // controls.
    switch (RunProbe()) {
    case ProbeResult::Proceed:
        break;
    case ProbeResult::Refused:
        return 0;
    case ProbeResult::SubkeyFailed:
        return 1;
    }

    StyleControls();
    ui->diskChooser->hide();
    ui->diskCountList->setCurrentIndex(0);
    ui->raidTypeList->setCurrentIndex(0);
    ui->blockSizeList->setCurrentIndex(0);
    // The level list starts on index 1, the only level at which FillMembers lets one slot stay
    // blank.
    ui->raidLevelList->setCurrentIndex(1);
    // Called while the chooser and the list are still empty, as RebuildMemberList expects.
    RebuildMemberList();
    StyleButtons();
    ShowPanePicture("Pane1a.bmp");
    return std::nullopt;
}

void MainDialog::StyleControls() {
    const QColor captionBlue(16, 140, 231);
    ui->diskSelectionGroup->SetCaptionColor(captionBlue).SetCaptionBold(true);
    ui->parametersGroup->SetCaptionColor(captionBlue).SetCaptionBold(true);

    ui->memberList->setShowGrid(true);
    ui->memberList->setSelectionBehavior(QAbstractItemView::SelectRows);
}

void MainDialog::StyleButtons() {
    const QColor hoverGreen(0, 128, 0);
    ui->startButton->SetIcons(ids::kStartIcon, 0);
    ui->startButton->ShiftStateColor(IconButton::HoverBack, 30, true);
    ui->startButton->SetStateColor(IconButton::HoverText, hoverGreen, true);
    ui->startButton->SetIconPlacement(static_cast<int>(IconPlacement::IconRight), true);
    ui->exitButton->SetIcons(ids::kExitIcon, 0);
    ui->exitButton->ShiftStateColor(IconButton::HoverBack, 30, true);
    ui->exitButton->SetStateColor(IconButton::HoverText, hoverGreen, true);
}

void MainDialog::RebuildMemberList() {
    QTableWidget& list = *ui->memberList;
    // Columns and headers are set again on every call, since ClearMemberList leaves the table with
    // no columns.
    list.setColumnCount(2);
    list.setHorizontalHeaderLabels({QStringLiteral("Drive Number"), QStringLiteral("Disk Number")});
    list.setColumnWidth(0, 80);
    list.setColumnWidth(1, 332);
    for (int column = 0; column < 2; ++column)
        list.horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Labels are added in the inventory's order without clearing the chooser first, so calling
    // this without ClearMemberList would list each disk twice.
    const std::vector<DiskEntry> disks = ListDisks();
    for (const DiskEntry& disk : disks)
        ui->diskChooser->addItem(QString::fromStdString(disk.label));
    if (!disks.empty())
        ui->diskChooser->setCurrentIndex(0);

    // Filled only while empty, so later rebuilds keep the user's count. It offers 3 up to the
    // number of disks: 5 disks give 3, 4 and 5, and fewer than 3 disks give no entries.
    if (ui->diskCountList->count() == 0) {
        for (int count = 3; count <= static_cast<int>(disks.size()); ++count)
            ui->diskCountList->addItem(QString::number(count));
        ui->diskCountList->setCurrentIndex(0);
    }

    // With an empty count list the text is empty, toInt gives 0 and the table has no rows;
    // otherwise each row gets "Drive N" and an empty slot in column 1.
    const int rows = ui->diskCountList->currentText().toInt();
    list.setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        list.setItem(row, 0, new QTableWidgetItem(QStringLiteral("Drive %1").arg(row + 1)));
        list.setItem(row, 1, new QTableWidgetItem(QString()));
    }
}

void MainDialog::ClearMemberList() {
    ui->diskChooser->clear();
    // clear removes the header labels as well as the cells, which is why RebuildMemberList sets
    // them again.
    ui->memberList->clear();
    ui->memberList->setRowCount(0);
    ui->memberList->setColumnCount(0);
}

void MainDialog::ShowPanePicture(const char* fileName) {
    // The current picture stays when no file of that name is found or it cannot be loaded.
    const std::string path = FindFileNoCase(InstallFolder(), fileName);
    const QPixmap picture(QString::fromStdString(path));
    if (!path.empty() && !picture.isNull())
        ui->panePicture->setPixmap(picture);
}

std::vector<std::string> MainDialog::SlotTexts() const {
    std::vector<std::string> texts;
    for (int row = 0; row < ui->memberList->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->memberList->item(row, 1);
        // A cell with no item reads as an empty slot; each text is cut to 254 characters.
        texts.push_back(item ? item->text().left(254).toStdString() : std::string());
    }
    return texts;
}

void MainDialog::OnSysCommand(int command) {
    // Masking off the low four bits accepts 16 through 31: kAboutCommand 16 and 31 both give 16,
    // while 32 gives 32 and is ignored.
    if ((command & ~0xF) == 16) {
        AboutDialog about(this);
        about.exec();
    }
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
    // Key presses never reach the dialog's own keyboard handling: no default button, no
    // Esc-to-close.
    event->ignore();
}

bool MainDialog::focusNextPrevChild(bool) {
    return false;
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // The menu's one entry goes through OnSysCommand with the About command, so both routes share
    // the same range test.
    QAction* about = menu.addAction(QString::fromLatin1(kAboutMenuText));
    if (menu.exec(event->globalPos()) == about)
        OnSysCommand(ids::kAboutCommand);
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->memberList->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // rowAt and columnAt give -1 outside the cells. OnMemberListClick still records them as
        // the edit cell, but opens the chooser only for a real row in column 1 or later.
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            OnMemberListClick(ui->memberList->rowAt(at.y()), ui->memberList->columnAt(at.x()));
        }
    } else if (watched == ui->diskChooser && event->type() == QEvent::FocusOut) {
        // The chooser's own drop-down takes the focus while it is open; that is no loss.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            OnChooserKillFocus();
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvane
