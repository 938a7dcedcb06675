// MainDialog: Start. Captures the parameters into the process-wide job, checks the member
// slots, makes sure every chosen disk can be read, and runs the job in the copy progress
// dialog.
#include "MainDialog.h"
#include "StartValidation.h"
#include "engine/ArrangementJob.h"
#include "engineui/CopyProgressDialog.h"
#include "inventory/DiskInventory.h"
#include "inventory/FindFileNoCase.h"
#include "inventory/InstallFolder.h"
#include "platform/MessageBox.h"
#include "ui_MainDialog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

// Level and layout kind are the lists' indexes, and the member count is the count list's index
// plus 3, since its first entry is 3. All of these are set before FillMembers, which reads
// memberCount and raidLevel.
void MainDialog::OnStart() {
    ArrangementJob& job = TheJob();
    job.layoutKind = static_cast<std::uint16_t>(ui->raidTypeList->currentIndex());
    job.raidLevel = static_cast<std::uint16_t>(ui->raidLevelList->currentIndex());
    job.memberCount = static_cast<std::uint16_t>(ui->diskCountList->currentIndex() + 3);
    // Kind 0 starts data at sector 63 with 128-sector blocks, whatever the block size list shows.
    // Any other kind starts at sector 0 with 8 shifted left by the block size index: index 0 gives
    // 8, index 2 gives 32.
    if (job.layoutKind == 0) {
        job.dataStartSector = 63;
        job.blockSectors = 128;
    } else {
        job.dataStartSector = 0;
        job.blockSectors = 8u << ui->blockSizeList->currentIndex();
    }
    job.parityLayout = LayoutForKind(job.layoutKind);

    // FillMembers may have written some members before it failed; the dialog stays open for
    // another try.
    if (const auto message = FillMembers(job, SlotTexts(), QueryDiskSectors)) {
        ShowMessageBox(*message, BoxIcon::Error);
        return;
    }
    if (!MembersReadable())
        return;

    // Reached only when every slot passed and every chosen disk opened; the animation clip is
    // found in the install folder without regard to case.
    CopyProgressDialog progress(nullptr, FindFileNoCase(InstallFolder(), "motion.avi"));
    progress.exec();
}

bool MainDialog::MembersReadable() {
    ArrangementJob& job = TheJob();
    const std::vector<std::string> labels = SlotTexts();
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::uint16_t disk = job.members[slot];
        if (disk == kBlankMember)
            continue;
        // The path is stored in the job's devicePaths, indexed by disk number, before the test; a
        // blank slot is skipped and gets no path.
        job.devicePaths[disk] = DevicePath(disk);
        const std::string& path = job.devicePaths[disk];
        // Each disk is opened read-only and closed at once only to test access. errno is read for
        // the message right after the failed open, and the first failing slot stops the whole
        // check.
        const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        const std::string reason =
            path.empty() ? "the disk probe recorded no device for it" : std::strerror(errno);
        ShowMessageBox("Cannot read the disk \"" + labels[slot] + "\" (" +
                           (path.empty() ? std::string("no device") : path) + "): " + reason +
                           ".\n\nNothing was written. Check that the disk is attached and that "
                           "you may read it (reading whole disks usually needs root).",
                       BoxIcon::Error);
        return false;
    }
    return true;
}

} // namespace orvane
