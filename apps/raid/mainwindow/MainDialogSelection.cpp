// MainDialog: the member slots, the in-place disk chooser and the parameter lists. The
// controls follow the slots: a disk placed makes the type list available, enough disks for
// the array make Start available and show the second step, and emptying the slots takes
// both back.
#include "MainDialog.h"
#include "StartValidation.h"
#include "engineui/ByteText.h"
#include "engineui/NameToolTip.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_MainDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

namespace orvane {
namespace {

const char* const kAlreadySelectedMessage =
    "You have already selected this disk. Select some other disk.";

constexpr int kHardwareArray = 1;
constexpr int kSoftwareBlockSectors = 128;

bool IsTextKey(const QKeyEvent* event) {
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

void MainDialog::OnMemberListClick(int row, int column) {
    update();
    editRow = row;
    editCol = column;
    if (column <= 0 || row < 0)
        return;
    OpenChooser(row, false);
}

void MainDialog::OpenChooser(int row, bool openList) {
    QTableWidget& list = *ui->memberList;
    editRow = row;
    if (editCol <= 0)
        editCol = 1;
    list.scrollTo(list.model()->index(row, 1));
    list.setCurrentCell(row, 1);
    // The chooser covers the slot's disk and size cells: its entries show both.
    const QRect cell = list.visualRect(list.model()->index(row, 1))
                           .united(list.visualRect(list.model()->index(row, 2)));
    const QPoint topLeft = list.viewport()->mapTo(this, cell.topLeft());
    QComboBox& chooser = *ui->diskChooser;
    if (const std::optional<DiskNumber> placed = SlotDisks().at(std::size_t(row))) {
        const int index = chooser.findData(int(*placed));
        if (index >= 0)
            chooser.setCurrentIndex(index);
    }
    chooser.raise();
    chooser.setGeometry(topLeft.x(), topLeft.y(), cell.width() + 1, cell.height());
    // The open list is as wide as the slot: long names are shortened in the middle (the
    // full path shows as a tooltip) rather than the list running off the window.
    chooser.view()->window()->setMaximumWidth(cell.width() + 1);
    chooser.show();
    chooser.setFocus(openList ? Qt::TabFocusReason : Qt::MouseFocusReason);
    if (openList)
        chooser.showPopup();
}

void MainDialog::CloseChooser(bool focusList) {
    if (ui->diskChooser->isHidden())
        return;
    ui->diskChooser->hidePopup();
    ui->diskChooser->hide();
    if (focusList) {
        ui->memberList->setFocus(Qt::OtherFocusReason);
        // Again once the closed list has handed the focus back to where it came from.
        QTimer::singleShot(0, ui->memberList, [list = ui->memberList] {
            if (list->window()->isActiveWindow())
                list->setFocus(Qt::OtherFocusReason);
        });
    }
}

void MainDialog::OnChooserKillFocus() {
    ui->diskChooser->hide();
}

void MainDialog::OnChooserSelChange() {
    const QVariant picked = ui->diskChooser->currentData();
    const DiskEntry* disk = picked.isValid() ? FindDisk(DiskNumber(picked.toInt())) : nullptr;
    if (disk == nullptr)
        return;
    for (const std::optional<DiskNumber>& placed : SlotDisks()) {
        if (placed == disk->diskNumber) {
            ShowMessageBox(kAlreadySelectedMessage, BoxIcon::Information);
            return;
        }
    }
    PlaceDisk(editRow, disk);
    CloseChooser(true);
    // Ready for the next slot.
    const int next = std::min(editRow + 1, ui->memberList->rowCount() - 1);
    if (next >= 0)
        ui->memberList->setCurrentCell(next, 1);
}

void MainDialog::PlaceDisk(int row, const DiskEntry* disk) {
    QTableWidgetItem* item = ui->memberList->item(row, 1);
    QTableWidgetItem* size = ui->memberList->item(row, 2);
    if (item == nullptr || size == nullptr)
        return;
    if (disk == nullptr) {
        item->setText(QString());
        item->setData(Qt::UserRole, QVariant());
        item->setToolTip(QString());
        size->setText(QString());
    } else {
        item->setText(QString::fromStdString(disk->label));
        item->setData(Qt::UserRole, int(disk->diskNumber));
        item->setToolTip(NameToolTip(disk->devicePath));
        size->setText(disk->sectors > 0
                          ? QString::fromStdString(ShortSize(disk->sectors * kSectorBytes))
                          : QString());
        size->setToolTip(disk->sectors > 0
                             ? QString::fromStdString(BytesAndSize(disk->sectors * kSectorBytes))
                             : QString());
    }
    FollowGrid();
}

void MainDialog::FollowGrid() {
    int filled = 0;
    for (const std::optional<DiskNumber>& disk : SlotDisks())
        filled += disk.has_value() ? 1 : 0;
    const bool ready = EnoughSlotsFilled(std::uint16_t(ui->raidLevelList->currentIndex()),
                                         ui->memberList->rowCount(), filled);
    const bool any = filled > 0;
    ui->raidTypeList->setEnabled(any);
    ui->raidLevelList->setEnabled(any);
    ui->blockSizeList->setEnabled(any && ui->raidTypeList->currentData().toInt() == kHardwareArray);
    ui->startButton->setEnabled(ready);
    ui->openViewButton->setEnabled(ready);
    ui->detectButton->setEnabled(filled >= 2);
    ui->clearListButton->setVisible(any);
    ShowPanePicture(ready ? "Pane2a.bmp" : "Pane1a.bmp");
}

void MainDialog::OnDiskCountChange() {
    ClearMemberList();
    RebuildMemberList();
    FollowGrid();
}

void MainDialog::OnTypeChange() {
    QComboBox& blocks = *ui->blockSizeList;
    if (ui->raidTypeList->currentData().toInt() == kHardwareArray) {
        blocks.setCurrentIndex(hardwareBlockIndex_);
        blocks.setEnabled(true);
    } else {
        // The list shows what a software array uses; the hardware choice comes back with
        // "H/W RAID".
        if (blocks.isEnabled())
            hardwareBlockIndex_ = blocks.currentIndex();
        blocks.setCurrentIndex(blocks.findData(kSoftwareBlockSectors));
        blocks.setEnabled(false);
        ui->raidLevelList->setEnabled(true);
    }
    ShowTypeNote();
}

void MainDialog::OnBlockSizeChange() {
    hardwareBlockIndex_ = ui->blockSizeList->currentIndex();
    ui->raidLevelList->setEnabled(true);
}

void MainDialog::OnLevelChange() {
    FollowGrid();
}

void MainDialog::OnClearList() {
    SetLevel(1);
    ShowTypeNote();
    ClearMemberList();
    RebuildMemberList();
    FollowGrid();
    ui->memberList->setFocus(Qt::OtherFocusReason);
}

bool MainDialog::MemberListKey(QKeyEvent* event) {
    QTableWidget& list = *ui->memberList;
    const int row = list.currentRow() >= 0 ? list.currentRow() : 0;
    if (list.rowCount() == 0)
        return false;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F2:
        editRow = row;
        editCol = 1;
        OpenChooser(row, true);
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        PlaceDisk(row, nullptr);
        return true;
    default:
        return false;
    }
}

bool MainDialog::ChooserKey(QKeyEvent* event) {
    QComboBox& chooser = *ui->diskChooser;
    switch (event->key()) {
    case Qt::Key_Escape:
        CloseChooser(true);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
    case Qt::Key_Space:
        // The closed chooser would take these (and typed letters) as a choice at once; here
        // they open the list, where a choice needs Enter or a click.
        chooser.showPopup();
        return true;
    default:
        if (!IsTextKey(event))
            return false;
        chooser.showPopup();
        QKeyEvent search(QEvent::KeyPress, event->key(), event->modifiers(), event->text());
        QApplication::sendEvent(chooser.view(), &search);
        return true;
    }
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    QComboBox* chooser = ui->diskChooser;
    if (watched == ui->memberList->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint at = mouse->position().toPoint();
            OnMemberListClick(ui->memberList->rowAt(at.y()), ui->memberList->columnAt(at.x()));
            // The chooser now has the focus; the list must not take it back.
            return editCol > 0 && editRow >= 0;
        }
    } else if (watched == ui->memberList && event->type() == QEvent::KeyPress) {
        return MemberListKey(static_cast<QKeyEvent*>(event));
    } else if (watched == ui->memberList && event->type() == QEvent::FocusIn) {
        if (ui->memberList->currentRow() < 0 && ui->memberList->rowCount() > 0)
            ui->memberList->setCurrentCell(0, 1);
    } else if (watched == chooser && event->type() == QEvent::KeyPress) {
        return ChooserKey(static_cast<QKeyEvent*>(event));
    } else if (watched == chooser && event->type() == QEvent::Wheel) {
        return true; // a turn of the wheel is no choice
    } else if (watched == chooser && event->type() == QEvent::FocusOut) {
        // Decided once the focus has settled: opening the chooser's own list, or the window
        // manager activating that list's window, is no loss of focus.
        QTimer::singleShot(0, this, [this] {
            QComboBox* box = ui->diskChooser;
            if (box->isHidden() || box->hasFocus() || box->view()->isVisible())
                return;
            const QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && focus->window() == this)
                OnChooserKillFocus();
        });
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orvane
