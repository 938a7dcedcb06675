// MainDialog: Start. Captures the parameters into the job, checks the member slots, opens
// every chosen disk (it must still be what the disk probe listed), and runs the job in the
// copy progress dialog.
#include "MainDialog.h"
#include "MemberHandles.h"
#include "StartValidation.h"
#include "engineui/CopyProgressDialog.h"
#include "inventory/FindFileNoCase.h"
#include "orvane/cli/MemberSize.h"
#include "orvane/desktop/MessageBox.h"
#include "ui_MainDialog.h"

#include <cctype>
#include <string>
#include <vector>

namespace orvane {

void MainDialog::CaptureParameters() {
    job_.layoutKind = static_cast<std::uint16_t>(ui->raidTypeList->currentData().toInt());
    job_.raidLevel = static_cast<std::uint16_t>(ui->raidLevelList->currentIndex());
    job_.memberCount = static_cast<std::uint16_t>(ui->diskCountList->currentIndex() + 3);
    if (job_.layoutKind == 0) {
        job_.dataStartSector = 63;
        job_.blockSectors = 128;
    } else {
        job_.dataStartSector = 0;
        job_.blockSectors = ui->blockSizeList->currentData().toUInt();
    }
    job_.parityLayout = LayoutForKind(job_.layoutKind);
}

bool MainDialog::CaptureJob() {
    CaptureParameters();
    const auto sectorsOf = [this](std::uint16_t number) {
        const DiskEntry* disk = FindDisk(number);
        return disk ? disk->sectors : std::int64_t{0};
    };
    if (const auto message = FillMembers(job_, SlotDisks(), sectorsOf)) {
        ShowMessageBox(*message, BoxIcon::Error);
        return false;
    }
    return true;
}

void MainDialog::OnStart() {
    CloseChooser(false);
    if (!CaptureJob())
        return;
    MemberHandles handles;
    if (!OpenMembers(handles))
        return;

    CopyProgressDialog progress(job_, FindFileNoCase(installFolder_, "motion.avi"));
    progress.exec();
}

bool MainDialog::OpenMembers(MemberHandles& handles) {
    job_.devicePaths.fill(std::string());
    for (int slot = 0; slot < job_.memberCount; ++slot) {
        const std::uint16_t number = job_.members[slot];
        if (number == kBlankMember)
            continue;
        const DiskEntry* disk = FindDisk(number);
        const std::string refusal = disk ? handles.Open(*disk) : "The disk is no longer listed.";
        if (!refusal.empty()) {
            ShowMessageBox(refusal, BoxIcon::Error);
            return false;
        }
        job_.devicePaths[number] = handles.WalkPath(number);
    }
    // Two disks of the list that are one file or device (a link to an image, a loop device
    // over it, a partition and its disk) would be read as two members: measured as every
    // program measures its members, through the handles the walk reads.
    std::vector<std::string> opened;
    std::vector<std::string> shown;
    for (int slot = 0; slot < job_.memberCount; ++slot) {
        const std::uint16_t number = job_.members[slot];
        const DiskEntry* disk = number == kBlankMember ? nullptr : FindDisk(number);
        opened.push_back(disk ? job_.devicePaths[number] : std::string());
        shown.push_back(disk ? disk->devicePath : std::string());
    }
    // Only that is refused here: what else a member may lack is told where it is read.
    if (cli::MemberSizes sizes = cli::MeasureMembers(opened, false, shown); sizes.givenTwice) {
        std::string& refusal = sizes.refusal;
        refusal[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(refusal[0])));
        ShowMessageBox(refusal + ".", BoxIcon::Error);
        return false;
    }
    return true;
}

} // namespace orvane
