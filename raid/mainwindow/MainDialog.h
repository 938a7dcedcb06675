#pragma once

#include <QDialog>
#include <QIcon>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class MainDialog;
}

namespace orvane {

// The raid program's one main window: the array's parameters (number of disks, software or
// hardware array, block size; the level is always RAID 5), the member slots with the in-place
// disk chooser, Clear List, Start and Exit.
//
// Keyboard: Enter, Esc, Tab and the arrow keys go to the focused control only; they never
// press a button, close the dialog or move the focus. The About box is offered in the
// dialog's context menu, the Linux stand-in for the window menu.
class MainDialog : public QDialog {
    Q_OBJECT

public:
    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // Start-up work before the dialog is shown: reads the install record into the install
    // folder, runs the disk probe, styles the controls and builds the member list. Returns
    // the exit status to end the process with (after any message was shown), or nothing to go
    // on.
    std::optional<int> Initialise();

    // Builds the member list's columns and rows, fills the disk chooser and, the first time,
    // the disk-count list. Expects the chooser and the list to be empty.
    void RebuildMemberList();

    // Control handlers, one per event of the dialog.
    void OnMemberListClick(int row, int column);
    void OnChooserKillFocus();
    void OnChooserSelChange();
    void OnDiskCountChange();
    void OnTypeChange();
    void OnBlockSizeChange();
    void OnLevelChange();
    void OnClearList();
    void OnStart();

    // Window-menu command; 16 to 31 open the About box.
    void OnSysCommand(int command);

    // The cell the chooser edits: the last clicked row and column (-1 for none).
    int EditRow() const { return editRow; }
    int EditCol() const { return editCol; }

    // The texts of the member slots, row by row ("" for an empty slot).
    std::vector<std::string> SlotTexts() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearMemberList();
    void ShowPanePicture(const char* fileName);
    void StyleControls();
    void StyleButtons();
    // Refuses a job whose chosen member cannot be opened for reading; true when all can.
    bool MembersReadable();

    std::unique_ptr<Ui::MainDialog> ui;
    int editRow = -1;
    int editCol = -1;
    QIcon appIcon;
};

} // namespace orvane
