/*
 * Carries out the installation on the worker thread: creates the target folders, asks before
 * replacing an installation, copies the table's files, reports the outcome and writes the final
 * record values. RunSteps drives the order and returns false to stop early. Run then skips
 * kStateFinished but still calls WorkerFinished, so the screen always learns that the worker
 * ended. CopyFiles returns its count of handled rows, and that count decides between the complete
 * and the incomplete outcome.
 */
#include "InstallWorker.h"

#include "FileCopy.h"
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "InstallScreen.h"
#include "MessageBinding.h"
#include "Pauses.h"
#include "SetupState.h"
#include "Shortcuts.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

#include <chrono>
#include <sys/stat.h>
#include <thread>

namespace orvane::setup {
namespace {

constexpr const char* kIncompleteCaption = "Installation Not Completed Successfully";

} // namespace

InstallFolders InstallFolders::OfProcess() {
    // Copies installPath as it stands at the call, so the call belongs after the path screen has
    // written it.
    return {CurrentFolder(), installPath, folders::WindowsFolder(), folders::SystemFolder()};
}

InstallWorker::InstallWorker(MessageBinding& binding, InstallScreen& screen, InstallFolders folders)
    : binding_(binding), screen_(screen), folders_(std::move(folders)) {}

int InstallWorker::PauseMilliseconds() {
    return PauseFromEnvironment("ORVANE_INSTALL_PAUSE_MS", 100);
}

void InstallWorker::Run() {
    if (RunSteps())
        installState = kStateFinished;
    screen_.WorkerFinished();
}

bool InstallWorker::RunSteps() {
    // The installation folder normally exists already (the path screen made it).
    if (!IsFolder(folders_.install))
        mkdir(folders_.install.c_str(), 0755);
    if (!ConfirmReplacingInstallation())
        return false;
    // The Windows and system folders always exist where the product comes from; here they
    // are the product's own folders and are made on first use.
    MakeFolders(folders_.windows);
    MakeFolders(folders_.system);

    const int handled = CopyFiles();
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseMilliseconds()));
    // This final step uses the handled count, so a complete copy shows 100. With 16 rows, 5
    // handled shows 5 x 100 / 16 = 31 in integer division.
    screen_.ShowProgress(handled * 100 / kInstallFileCount);

    if (handled == kInstallFileCount) {
        const std::optional<std::string> caption =
            binding_.FetchOrReport(binding_.messageBase + kMsgCompletedCaption);
        if (!caption)
            return false;
        screen_.ShowOutcome(*caption);
        if (!CreateProductShortcuts(binding_, folders_.install))
            return false;
    } else {
        screen_.ShowOutcome(kIncompleteCaption);
        const std::optional<std::string> note =
            binding_.FetchOrReport(binding_.messageBase + kMsgIncompleteCopy);
        if (!note)
            return false;
        ShowMessageBox(*note, BoxIcon::Error);
    }
    // Reached after both outcomes, so an incomplete copy still points FilePath at the install
    // folder. A failed message fetch returns earlier and skips this write.
    WriteFinalValues(folders_.install);
    return true;
}

bool InstallWorker::ConfirmReplacingInstallation() {
    if (!PathExists(JoinPath(folders_.install, std::string(kOtherMainProgram))))
        return true;
    const std::optional<std::string> question =
        binding_.FetchOrReport(binding_.messageBase + kMsgOverwriteQuestion);
    if (!question)
        return false;
    return ShowMessageBox(*question, BoxIcon::Question, BoxButtons::OkCancel) == BoxAnswer::Ok;
}

int InstallWorker::CopyFiles() {
    int handled = 0;
    for (int row = 0; row < kInstallFileCount; ++row) {
        const InstallFileRow& file = kInstallFileTable[static_cast<std::size_t>(row)];
        const std::string name(file.name);
        const std::string source = JoinPath(folders_.source, name);

        // This row counts as handled even when its copy fails, and the uninstall link is made only
        // when the copy succeeded.
        if (file.extra == ExtraCopy::WindowsFolderOnly) {
            // The uninstaller: no source check, no pause, no progress step.
            if (CopyFileReplacing(source, JoinPath(folders_.windows, name)))
                CreateUninstallShortcut(folders_.windows);
            ++handled;
            continue;
        }
        // These extra copies happen before the source check below, so they are attempted even for
        // a missing source before the loop stops.
        if (file.extra == ExtraCopy::WindowsFolderDiskpeek)
            CopyFileReplacing(source,
                              JoinPath(folders_.windows, std::string(kDiskpeekWindowsName)));
        if (file.extra == ExtraCopy::SystemFolder)
            CopyFileReplacing(source, JoinPath(folders_.system, name));

        // The first missing source ends the loop. Later rows are neither copied nor counted, which
        // makes the outcome incomplete.
        if (!PathExists(source))
            break;
        CopyFileReplacing(source, JoinPath(folders_.install, name));
        if (file.extra == ExtraCopy::WindowsFolder)
            CopyFileReplacing(source, JoinPath(folders_.windows, name));

        // The step shows the rows before this one: row index 8 of 16 shows 8 x 100 / 16 = 50.
        std::this_thread::sleep_for(std::chrono::milliseconds(PauseMilliseconds()));
        screen_.ShowProgress(row * 100 / kInstallFileCount);
        ++handled;
    }
    return handled;
}

} // namespace orvane::setup
