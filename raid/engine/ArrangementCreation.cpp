#include "ArrangementCreation.h"

#include "MemberGuardPrompts.h"
#include "OutputChoice.h"
#include "OutputMemberCheck.h"
#include "StripeWalker.h"

#include <cstdio>
#include <vector>

namespace orvane {
namespace {

std::vector<std::string> MemberPaths(const ArrangementJob& job) {
    std::vector<std::string> paths;
    for (int slot = 0; slot < job.memberCount; ++slot) {
        const std::uint16_t disk = job.members[slot];
        paths.push_back(disk == kBlankMember ? std::string() : job.DevicePath(disk));
    }
    return paths;
}

std::string ReadFailureSummary(const WalkReport& report, const std::string& listPath,
                               bool listWritten) {
    std::string text = "The arrangement file is complete, but some sectors could not be read "
                       "from the members.\n\n";
    text += "Sectors rebuilt from parity: " + std::to_string(report.sectorsRecovered) + "\n";
    text += "Sectors lost (written as zeros): " + std::to_string(report.sectorsLost) + "\n\n";
    if (report.sectorsLost == 0)
        text += "Every unreadable sector was rebuilt; the image holds the array's data.\n\n";
    if (listWritten)
        text +=
            "The list of lost ranges (image sectors, \"start count\" per line) is in:\n" + listPath;
    else
        text += "The list of lost ranges could not be written to:\n" + listPath;
    return text;
}

} // namespace

bool WriteBadSectorList(const std::string& path, const WalkReport& report) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    bool ok = true;
    for (const SectorRange& range : report.lostRanges) {
        ok = std::fprintf(file, "%llu %llu\n", static_cast<unsigned long long>(range.start),
                          static_cast<unsigned long long>(range.count)) > 0 &&
             ok;
    }
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings) {
    ArrangementOutcome outcome;
    display.ShowPercent(0);
    job.fragmentNumber = 1;
    // A folder picked when a destination fills must not put the next fragment on a member:
    // the writer goes on there with the chosen file's name, then the next fragment name.
    MemberGuardPrompts guarded(prompts, MemberPaths(job), [&job](const std::string& folder) {
        const std::string path = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
        return FragmentPathAfter(path + job.outputName, job.fragmentNumber);
    });
    ArrangementWriter writer(job, guarded, std::move(settings));
    if (!ChooseOutputFile(job, prompts, writer.FreeSpace()))
        return outcome;

    if (const std::string clash = CheckOutputIsNotMember(job.outputPath, MemberPaths(job));
        !clash.empty()) {
        prompts.ShowMessage(clash + "\n\nNothing was written.", PromptIcon::Error,
                            PromptButtons::Ok);
        return outcome;
    }

    if (!writer.OpenFirstFragment()) {
        prompts.ShowMessage(writer.CreateErrorText(), PromptIcon::Error, PromptButtons::Ok);
        return outcome;
    }
    outcome.walked = true;
    outcome.firstFragment = job.outputPath;
    display.ShowTotalSize(job.TotalBytes());

    outcome.report = WalkStripes(job, writer, display);
    const WalkReport& report = outcome.report;
    if (report.end == WalkEnd::OpenFailed) {
        prompts.ShowMessage(report.error + "\n\nNothing was read.", PromptIcon::Error,
                            PromptButtons::Ok);
        return outcome;
    }
    outcome.finished = report.end == WalkEnd::Completed && !writer.Failed();

    if (report.sectorsRecovered > 0 || report.sectorsLost > 0) {
        const std::string listPath = outcome.firstFragment + ".bad";
        const bool listWritten = WriteBadSectorList(listPath, report);
        if (listWritten)
            outcome.badSectorList = listPath;
        prompts.ShowMessage(ReadFailureSummary(report, listPath, listWritten),
                            PromptIcon::Information, PromptButtons::Ok);
    }
    return outcome;
}

} // namespace orvane
