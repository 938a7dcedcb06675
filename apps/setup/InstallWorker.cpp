/*
 * Carries out the installation on the worker thread. RunSteps asks before replacing an earlier
 * installation, makes the Windows and system folders, copies the table's rows and the command-line
 * programs, and then reports a complete or incomplete outcome. Its result tells WorkerFinished
 * whether the record got its final values. It is false when the overwrite question was refused or
 * a message could not be fetched, and true after either outcome branch.
 */
#include "InstallWorker.h"

#include "FileCopy.h"
#include "InstallFileTable.h"
#include "InstallPaths.h"
#include "InstallRecord.h"
#include "InstallScreen.h"
#include "MadeFolders.h"
#include "MessageBinding.h"
#include "Pauses.h"
#include "Shortcuts.h"
#include "orvane/desktop/MessageBox.h"

#include <chrono>
#include <thread>

namespace orvane::setup {
namespace {

constexpr const char* kIncompleteCaption = "Installation Not Completed Successfully";

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(InstallWorker::PauseMilliseconds()));
}

} // namespace

InstallWorker::InstallWorker(MessageBinding& binding, InstallScreen& screen, InstallFolders folders)
    : binding_(binding), screen_(screen), folders_(std::move(folders)) {}

int InstallWorker::PauseMilliseconds() {
    return PauseFromEnvironment("ORVANE_INSTALL_PAUSE_MS", 100);
}

void InstallWorker::Run() {
    screen_.WorkerFinished(RunSteps());
}

bool InstallWorker::RunSteps() {
    // The installation folder normally exists already (the path screen made it).
    if (!IsFolder(folders_.install))
        MakeFolder(folders_.install);
    if (!ConfirmReplacingInstallation())
        return false;
    // The Windows and system folders are the product's own folders here, made on first use.
    MakeFolders(folders_.windows);
    MakeFolders(folders_.system);
    // The icon every menu and desktop entry shows.
    InstallProductIcon(folders_.windows);

    const CopyResult copied = CopyFiles();
    Pause();
    // All 16 rows handled gives 100; a stop after 5 rows gives 5 x 100 / 16 = 31 under integer
    // division.
    screen_.ShowProgress(copied.handled * 100 / kInstallFileCount);

    // A full row count alone is not success: a command-line program that is missing or fails to
    // copy sets failure after all rows were handled.
    if (copied.handled == kInstallFileCount && copied.failure.empty()) {
        const std::optional<std::string> caption =
            binding_.FetchOrReport(binding_.messageBase + kMsgCompletedCaption);
        if (!caption)
            return false;
        screen_.ShowOutcome(*caption);
        if (!CreateProductShortcuts(binding_, folders_.install, folders_.windows))
            return false;
    } else {
        screen_.ShowOutcome(kIncompleteCaption);
        const std::optional<std::string> note =
            binding_.FetchOrReport(binding_.messageBase + kMsgIncompleteCopy);
        if (!note)
            return false;
        ShowMessageBox(*note + "\n\n" + copied.failure, BoxIcon::Error);
    }
    // Reached after either branch, so an incomplete copy still gets the final record values and
    // RunSteps answers true.
    WriteFinalValues(folders_.install);
    RecordMadeFolders();
    return true;
}

bool InstallWorker::ConfirmReplacingInstallation() {
    // Only the presence of OVraid5.exe counts as an earlier installation. Cancel, like a message
    // that cannot be fetched, ends the run without the final record values.
    if (!PathExists(JoinPath(folders_.install, std::string(kOtherMainProgram))))
        return true;
    const std::optional<std::string> question =
        binding_.FetchOrReport(binding_.messageBase + kMsgOverwriteQuestion);
    if (!question)
        return false;
    return ShowMessageBox(*question, BoxIcon::Question, BoxButtons::OkCancel) == BoxAnswer::Ok;
}

InstallWorker::CopyResult InstallWorker::CopyFiles() {
    CopyResult result;
    // Copies source to destination; on failure notes which file and why and answers false.
    const auto copy = [&result](const std::string& source, const std::string& destination) {
        const std::string reason = CopyFileReplacing(source, destination);
        if (!reason.empty())
            result.failure = "Cannot copy " + source + " to " + destination + ": " + reason + ".";
        return reason.empty();
    };
    for (int row = 0; row < kInstallFileCount; ++row) {
        const InstallFileRow& file = kInstallFileTable[static_cast<std::size_t>(row)];
        const std::string name(file.name);
        const std::string source = JoinPath(folders_.source, name);

        // This row is not checked with PathExists; a missing uninstaller shows up as the copy's
        // open error instead.
        if (file.extra == ExtraCopy::WindowsFolderOnly) {
            // The uninstaller: no pause, no progress step.
            if (!copy(source, JoinPath(folders_.windows, name)))
                break;
            CreateUninstallShortcut(folders_.windows);
            ++result.handled;
            continue;
        }
        if (!PathExists(source)) {
            result.failure = "The file " + name + " is missing from " + folders_.source + ".";
            break;
        }
        // The Diskpeek.exe and system-folder copies come before the install-folder copy, and the
        // plain Windows-folder copy comes after it; any failure leaves the row unhandled.
        if (file.extra == ExtraCopy::WindowsFolderDiskpeek &&
            !copy(source, JoinPath(folders_.windows, std::string(kDiskpeekWindowsName))))
            break;
        if (file.extra == ExtraCopy::SystemFolder && !copy(source, JoinPath(folders_.system, name)))
            break;
        if (!copy(source, JoinPath(folders_.install, name)))
            break;
        if (file.extra == ExtraCopy::WindowsFolder &&
            !copy(source, JoinPath(folders_.windows, name)))
            break;

        // The step shows the rows before this one: row index 8 of 16 shows 8 x 100 / 16 = 50.
        Pause();
        // Row 0 shows 0 and row 15 shows 93. The uninstaller's row 13 shows nothing, so the figure
        // goes from 75 at row 12 to 87 at row 14.
        screen_.ShowProgress(row * 100 / kInstallFileCount);
        ++result.handled;
    }
    // The command-line programs are copied only after every row; they add no progress step and
    // leave handled unchanged.
    if (result.handled != kInstallFileCount)
        return result;
    for (const std::string_view program : kCommandLinePrograms) {
        const std::string name(program);
        const std::string source = JoinPath(folders_.source, name);
        if (!PathExists(source)) {
            result.failure = "The file " + name + " is missing from " + folders_.source + ".";
            break;
        }
        if (!copy(source, JoinPath(folders_.install, name)))
            break;
    }
    return result;
}

} // namespace orvane::setup
