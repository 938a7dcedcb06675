// MainDialog: Detect (the geometry found from the disks placed in the slots, filled into the
// lists and slots when they can hold it) and Open as virtual disk (the array in the slots
// served read-only by raid-mount and its folder opened in the file manager).
#include "DetectDialog.h"
#include "MainDialog.h"
#include "MemberHandles.h"
#include "ViewCommand.h"
#include "VirtualDisk.h"
#include "inventory/FindFileNoCase.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_MainDialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace orvane {
namespace {

constexpr int kHardwareArray = 1;
constexpr int kSoftwareBlockSectors = 128;
const char* const kViewProgram = "raid-mount";

} // namespace

void MainDialog::OnDetect() {
    CloseChooser(false);
    // The disks placed in the slots, in any order: detection finds the order itself.
    std::vector<DiskNumber> disks;
    for (const std::optional<DiskNumber>& placed : SlotDisks()) {
        if (placed)
            disks.push_back(*placed);
    }
    if (disks.size() < 2) {
        ShowMessageBox("Place at least two of the array's disks in the slots, in any order.",
                       BoxIcon::Information);
        return;
    }
    MemberHandles handles;
    std::vector<std::string> readPaths;
    std::vector<std::string> names;
    for (DiskNumber number : disks) {
        const DiskEntry* disk = FindDisk(number);
        const std::string refusal = disk ? handles.Open(*disk) : "The disk is no longer listed.";
        if (!refusal.empty()) {
            ShowMessageBox(refusal, BoxIcon::Error);
            return;
        }
        readPaths.push_back(handles.WalkPath(number));
        names.push_back(disk->devicePath);
    }
    std::vector<std::uint32_t> blockSizes;
    for (int i = 0; i < ui->blockSizeList->count(); ++i)
        blockSizes.push_back(ui->blockSizeList->itemData(i).toUInt());
    std::vector<int> diskCounts;
    for (int i = 0; i < ui->diskCountList->count(); ++i)
        diskCounts.push_back(ui->diskCountList->itemData(i).toInt());

    DetectDialog detection(readPaths, names, std::move(blockSizes), std::move(diskCounts), this);
    detection.exec();
    if (const std::optional<WindowArray>& fill = detection.Fill())
        ApplyDetected(*fill, disks);
    if (const std::optional<detect::Candidate>& candidate = detection.ViewCandidate()) {
        // raid-mount reads the disks through the handles checked above.
        view_.reset();
        OpenView(ViewArguments(*candidate, readPaths), handles);
    }
}

void MainDialog::ApplyDetected(const WindowArray& detected, const std::vector<DiskNumber>& disks) {
    CloseChooser(false);
    const int countIndex = ui->diskCountList->findData(int(detected.order.size()));
    if (countIndex < 0)
        return;
    ui->diskCountList->setCurrentIndex(countIndex);
    ClearMemberList();
    RebuildMemberList();
    SetLevel(detected.raidLevel == 0 ? 0 : 1);
    ui->raidTypeList->setCurrentIndex(ui->raidTypeList->findData(int(detected.layoutKind)));
    QComboBox& blocks = *ui->blockSizeList;
    if (detected.layoutKind == kHardwareArray) {
        hardwareBlockIndex_ = blocks.findData(detected.blockSectors);
        blocks.setCurrentIndex(hardwareBlockIndex_);
    } else {
        blocks.setCurrentIndex(blocks.findData(kSoftwareBlockSectors));
    }
    for (int row = 0; row < int(detected.order.size()); ++row) {
        const int index = detected.order[std::size_t(row)];
        PlaceDisk(row, index >= 0 && index < int(disks.size()) ? FindDisk(disks[std::size_t(index)])
                                                               : nullptr);
    }
    ShowTypeNote();
    FollowGrid();
}

void MainDialog::OnOpenVirtualDisk() {
    CloseChooser(false);
    // A second Open serves the slots as they are now: the first view ends.
    view_.reset();
    if (!CaptureJob())
        return;
    // Each disk must still be what the disk probe listed; raid-mount reads it through the
    // handle checked here, never by its path, which may lead elsewhere by then.
    MemberHandles handles;
    if (!OpenMembers(handles))
        return;
    OpenView(ViewArguments(job_), handles);
}

void MainDialog::OpenView(const std::vector<std::string>& viewArguments,
                          const MemberHandles& handles) {
    const std::string program = FindFileNoCase(installFolder_, kViewProgram);
    if (program.empty()) {
        ShowMessageBox(std::string(kViewProgram) + " is missing from the installation folder " +
                           installFolder_ + ".",
                       BoxIcon::Error);
        return;
    }
    QStringList arguments;
    for (const std::string& argument : viewArguments)
        arguments << QString::fromStdString(argument);
    auto view = std::make_unique<VirtualDisk>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString problem =
        view->Mount(QString::fromStdString(program), arguments, handles.Descriptors());
    QApplication::restoreOverrideCursor();
    if (!problem.isEmpty()) {
        ShowMessageBox(problem.toStdString(), BoxIcon::Error);
        return;
    }
    view_ = std::move(view);
    QDesktopServices::openUrl(QUrl::fromLocalFile(view_->Folder()));
}

} // namespace orvane
