/*
 * Clears and recreates the disk inventory in the store, then runs the probe that fills it. The
 * ProbeResult tells start-up whether to go on or end.
 */
#include "ChildProcess.h"
#include "DiskInventory.h"
#include "FindFileNoCase.h"
#include "orvane/desktop/MessageBox.h"
#include "orvane/platform/InventoryKeys.h"
#include "orvane/platform/Store.h"

namespace orvane {
namespace {

constexpr const char* kProbeFileName = "DriveSurvey.exe";
constexpr const char* kProbeMissingMessage = "DriveSurvey.exe is missing or corrupted";

} // namespace

ProbeResult RunProbe(const std::string& installFolder) {
    if (FindFileNoCase(installFolder, kProbeFileName).empty()) {
        ShowMessageBox(kProbeMissingMessage, BoxIcon::Error);
        return ProbeResult::Refused;
    }

    using store::Root;
    // The result is not checked. What decides the outcome is whether CreateKey succeeds below.
    store::DeleteKeyTree(Root::ClassesRoot, kInventoryKey);
    if (!store::CreateKey(Root::ClassesRoot, kInventoryKey))
        return ProbeResult::Refused;
    // Subkeys are created in the order of kProbeSubkeys, and the first failure stops the loop.
    for (const char* subkey : kProbeSubkeys)
        if (!store::CreateKey(Root::ClassesRoot, subkey))
            return ProbeResult::SubkeyFailed;

    // Looked up again: the file may have gone while the inventory was prepared.
    const std::string probe = FindFileNoCase(installFolder, kProbeFileName);
    if (probe.empty())
        return ProbeResult::Proceed;
    // Blocks this thread until the probe exits, so whatever the probe recorded is in the store
    // before ListDisks reads it.
    RunChildAndWait(probe, {probe, std::string()});
    return ProbeResult::Proceed;
}

} // namespace orvane
