#include "ArrangementCreation.h"

#include "LostSectorList.h"
#include "OutputChoice.h"
#include "PromptedDestination.h"
#include "StripeWalker.h"

namespace orvane {
namespace {

std::string ReadFailureSummary(const WalkReport& report, const std::string& listPath,
                               const std::string& listProblem) {
    std::string text = "The arrangement file is complete, but some sectors could not be read "
                       "from the members.\n\n";
    text += "Sectors rebuilt from parity: " + std::to_string(report.sectorsRecovered) + "\n";
    text += "Sectors lost (written as zeros): " + std::to_string(report.sectorsLost) + "\n\n";
    if (report.sectorsLost == 0)
        text += "Every unreadable sector was rebuilt; the image holds the array's data.\n\n";
    if (listProblem.empty())
        text +=
            "The list of lost ranges (image sectors, \"start count\" per line) is in:\n" + listPath;
    else
        text += "The list of lost ranges could not be written to:\n" + listPath + "\n(" +
                listProblem + ")";
    return text;
}

} // namespace

ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings) {
    ArrangementOutcome outcome;
    display.ShowPercent(0);
    job.fragmentNumber = 1;
    settings.replaceFirstName = true; // the save dialog or the output choice asked
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, std::move(settings));
    if (!ChooseOutputFile(job, prompts, writer.FreeSpace()))
        return outcome;

    if (!writer.OpenFirstFragment()) {
        const WriterProblem& problem = writer.FirstProblem();
        prompts.ShowMessage(problem.Text("\n\n") + (problem.kind == WriterProblem::Kind::Refused
                                                        ? "\n\nNothing was written."
                                                        : ""),
                            PromptIcon::Error, PromptButtons::Ok);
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
        LostSectorList::Files fragments;
        for (std::size_t k = 0; k < writer.Fragments().size(); ++k)
            fragments.emplace_back(writer.Fragments()[k].identity,
                                   "fragment " + std::to_string(k + 1) + " of the image (" +
                                       writer.Fragments()[k].path + ")");
        LostSectorList list;
        const bool listWritten =
            list.Open(listPath, writer.Members(), fragments) && list.Write(report.lostRanges);
        if (listWritten)
            outcome.badSectorList = listPath;
        prompts.ShowMessage(ReadFailureSummary(report, listPath, listWritten ? "" : list.Problem()),
                            PromptIcon::Information, PromptButtons::Ok);
    }
    return outcome;
}

} // namespace orvane
