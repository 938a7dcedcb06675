// MainDialog: the member list, the in-place disk chooser and the parameter lists. Each handler
// moves the controls one step on: a disk placed in a slot makes the type list and Start
// available, "H/W RAID" makes the block size list available, a new disk count empties the
// slots and takes the availability back.
#include "MainDialog.h"
#include "platform/MessageBox.h"
#include "ui_MainDialog.h"

namespace orvane {
namespace {

const char* const kAlreadySelectedMessage =
    "You have already selected this disk. Select some other disk.";

} // namespace

void MainDialog::OnMemberListClick(int row, int column) {
    update();
    editRow = row;
    editCol = column;
    if (column <= 0 || row < 0)
        return;

    QTableWidget& list = *ui->memberList;
    const QRect cell = list.visualRect(list.model()->index(row, column));
    const QPoint topLeft = list.viewport()->mapTo(this, cell.topLeft());
    ui->diskChooser->raise();
    ui->diskChooser->setGeometry(topLeft.x(), topLeft.y(), cell.width() + 1, cell.height());
    ui->diskChooser->show();
    ui->diskChooser->setFocus(Qt::MouseFocusReason);
}

void MainDialog::OnChooserKillFocus() {
    ui->diskChooser->hide();
}

void MainDialog::OnChooserSelChange() {
    const QString picked = ui->diskChooser->currentText();
    for (const std::string& text : SlotTexts()) {
        if (!text.empty() && QString::fromStdString(text) == picked) {
            ShowMessageBox(kAlreadySelectedMessage, BoxIcon::Information);
            return;
        }
    }
    if (QTableWidgetItem* item = ui->memberList->item(editRow, editCol))
        item->setText(picked);
    ui->diskChooser->hide();
    ShowPanePicture("Pane2a.bmp");
    ui->raidTypeList->setEnabled(true);
    ui->raidLevelList->setEnabled(true);
    ui->startButton->setEnabled(true);
    ui->clearListButton->show();
}

void MainDialog::OnDiskCountChange() {
    ClearMemberList();
    RebuildMemberList();
    ui->raidTypeList->setEnabled(false);
    ui->raidLevelList->setEnabled(false);
    ui->startButton->setEnabled(false);
    ui->blockSizeList->setEnabled(false);
    ui->clearListButton->hide();
}

void MainDialog::OnTypeChange() {
    if (ui->raidTypeList->currentText() == QStringLiteral("H/W RAID")) {
        ui->blockSizeList->setEnabled(true);
    } else {
        ui->blockSizeList->setEnabled(false);
        ui->raidLevelList->setEnabled(true);
    }
    ui->startButton->setEnabled(true);
}

void MainDialog::OnBlockSizeChange() {
    ui->raidLevelList->setEnabled(true);
}

void MainDialog::OnLevelChange() {
    ui->startButton->setEnabled(true);
}

void MainDialog::OnClearList() {
    ClearMemberList();
    RebuildMemberList();
    ui->clearListButton->hide();
}

} // namespace orvane
