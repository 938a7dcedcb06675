#pragma once

#include "MemberHandles.h"
#include "inventory/DiskEntry.h"
#include "orvane/geometry/ArrangementJob.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class MainDialog;
}

namespace orvane {

class HelpWindow;
class VirtualDisk;
struct WindowArray;

// The raid program's one main window: the array's parameters (number of disks, software or
// hardware array, block size; the level is RAID 5, or RAID 0 when Detect finds one, until
// Clear List), the member slots with the in-place disk chooser, Detect, Open as virtual disk,
// Clear List, Start and Exit. It owns the job that Start fills and runs, and the virtual disk
// while it is open.
//
// Keyboard: Tab and Shift+Tab move the focus; in the member list the arrow keys move between
// slots, Enter, Space or F2 open the chooser on a slot with its list open, Delete empties a
// slot. In the open list, typing moves to a matching disk and Enter or a click chooses it;
// Esc leaves the slot as it was. Enter and Esc never press a button or close the window.
// F1 opens the help; the window's context menu offers the help and the About box.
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

    // Builds the member list's columns and rows and fills the disk chooser from the disk
    // inventory and, the first time, the disk-count list. Expects both to be empty.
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
    void OnDetect();
    void OnOpenVirtualDisk();
    void OnStart();
    void OnAbout();
    void OnHelp();

    // The cell the chooser edits: the last clicked row and column (-1 for none).
    int EditRow() const { return editRow; }
    int EditCol() const { return editCol; }

    // The disk placed in each member slot, row by row (nothing for an empty slot).
    std::vector<std::optional<DiskNumber>> SlotDisks() const;

    // The job Start fills and runs; kept between jobs.
    ArrangementJob& Job() { return job_; }

    const std::string& InstallFolder() const { return installFolder_; }

    // The virtual disk Open as virtual disk serves, while it does (else null).
    const VirtualDisk* View() const { return view_.get(); }

    // Sets the lists and the slots to a detected array; disks: the disk of each index that
    // detected.order names.
    void ApplyDetected(const WindowArray& detected, const std::vector<DiskNumber>& disks);

    // Closing the window ends the virtual disk.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearMemberList();
    void ShowPanePicture(const char* fileName);
    void StyleControls();
    void StyleButtons();
    void FillParameterLists();
    void ShowTypeNote();
    void SetLevel(int level); // 0 RAID 0, 1 RAID 5
    // The lists' choices and the slots' disks into the job, as Start takes them; false (after
    // one message) when the slots do not make an array.
    bool CaptureJob();
    void CaptureParameters();
    // Places disk (or nothing) into a member slot and moves the controls on.
    void PlaceDisk(int row, const DiskEntry* disk);
    // Enables Start and shows the step picture by how far the slots are filled.
    void FollowGrid();
    // Opens the chooser over the slot of `row`; with the list open when asked from the
    // keyboard.
    void OpenChooser(int row, bool openList);
    void CloseChooser(bool focusList);
    bool ChooserKey(QKeyEvent* event);
    bool MemberListKey(QKeyEvent* event);
    const DiskEntry* FindDisk(DiskNumber disk) const;
    // Opens every chosen member for the job, which names each by its checked handle
    // (/proc/self/fd/N); false (after one message) when one cannot be used.
    bool OpenMembers(MemberHandles& handles);
    // Serves an array read-only with raid-mount (viewArguments: its geometry and members, named
    // by the handles, which raid-mount inherits) and opens the folder in the file manager;
    // after one message when that cannot be done.
    void OpenView(const std::vector<std::string>& viewArguments, const MemberHandles& handles);

    std::unique_ptr<Ui::MainDialog> ui;
    int editRow = -1;
    int editCol = -1;
    QIcon appIcon;
    std::string installFolder_;
    std::vector<DiskEntry> disks_;
    int hardwareBlockIndex_ = -1; // the block size last chosen for a hardware array
    ArrangementJob job_;
    QPointer<HelpWindow> help_;
    std::unique_ptr<VirtualDisk> view_;
};

} // namespace orvane
