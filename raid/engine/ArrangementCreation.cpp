/*
 * Runs one arrangement-file creation from start to finish. It chooses the output, opens the first
 * fragment, walks the stripes through an ArrangementWriter, and retries lost sectors when that is
 * possible. It then reports a member that could not be opened and writes the list of lost ranges.
 * The job and the writer carry the shared state: ChooseOutputFile sets job.outputPath, the writer
 * opens and renames fragments from it, and the first fragment's path names the ".bad" list. Every
 * early return leaves the outcome's flags as they stood, so a caller can tell how far the run got.
 */
#include "ArrangementCreation.h"

#include "LostSectorList.h"
#include "OutputChoice.h"
#include "PromptedDestination.h"
#include "RetryPass.h"
#include "StripeWalker.h"

#include <chrono>

namespace orvane {

ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings) {
    ArrangementOutcome outcome;
    display.ShowPercent(0);
    // The job may carry a number from an earlier run; 1 makes the first follow-on fragment end in
    // "001".
    job.fragmentNumber = 1;
    settings.replaceFirstName = true; // the save dialog or the output choice asked
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, std::move(settings));
    // The output choice gets the writer's own free-space test, so the chosen folder is checked by
    // the same rule as later fragments. False means the user gave up, and the outcome keeps walked
    // false.
    if (!ChooseOutputFile(job, prompts, writer.FreeSpace()))
        return outcome;

    if (!writer.OpenFirstFragment()) {
        const WriterProblem& problem = writer.FirstProblem();
        // Only a refusal gets "Nothing was written." appended; any other problem shows its text
        // alone.
        prompts.ShowMessage(problem.Text("\n\n") + (problem.kind == WriterProblem::Kind::Refused
                                                        ? "\n\nNothing was written."
                                                        : ""),
                            PromptIcon::Error, PromptButtons::Ok);
        return outcome;
    }
    outcome.walked = true;
    outcome.firstFragment = job.outputPath;
    display.ShowTotalSize(job.ImageBytes());

    // The timing covers the walk and the retry passes, not the dialogs before them.
    const auto started = std::chrono::steady_clock::now();
    outcome.report = WalkStripes(job, writer, display);
    // Retry runs only after a completed walk that lost sectors, with a writer that has not failed
    // and an output that is not a stream.
    if (outcome.report.end == WalkEnd::Completed && outcome.report.sectorsLost > 0 &&
        !writer.Failed() && !writer.IsStream())
        outcome.retry = RetryLostSectors(job, outcome.report, kRetryPasses, writer);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const WrittenFragment& fragment : writer.Fragments())
        outcome.fragments.push_back(fragment.path);
    outcome.writerFailed = writer.Failed();
    const WalkReport& report = outcome.report;
    // This returns before the lost-range list is written, so finished stays false. With
    // bytesCopied 0 the box says "Nothing was read.", otherwise it gives the byte count copied.
    if (report.end == WalkEnd::OpenFailed) {
        const std::string after =
            report.bytesCopied == 0
                ? "Nothing was read."
                : "The arrangement file is incomplete: it holds the array's first " +
                      std::to_string(report.bytesCopied) + " bytes.";
        prompts.ShowMessage(report.error + "\n\n" + after, PromptIcon::Error, PromptButtons::Ok);
        return outcome;
    }
    // A completed walk is not enough: any create, write or close failure in the writer also rules
    // out finished.
    outcome.finished = report.end == WalkEnd::Completed && !writer.Failed();

    if (report.sectorsLost > 0) {
        outcome.badSectorList = outcome.firstFragment + ".bad";
        LostSectorList::Files fragments;
        // Fragments are described with 1-based numbers, e.g. the second as "fragment 2 of the
        // image (/o/ARRAY.001)".
        for (std::size_t k = 0; k < writer.Fragments().size(); ++k)
            fragments.emplace_back(writer.Fragments()[k].identity,
                                   "fragment " + std::to_string(k + 1) + " of the image (" +
                                       writer.Fragments()[k].path + ")");
        LostSectorList list;
        // Because of &&, Write runs only after Open succeeded; either failure keeps the list's own
        // problem text.
        outcome.badSectorListWritten =
            list.Open(outcome.badSectorList, writer.Members(), fragments) &&
            list.Write(report.lostRanges);
        if (!outcome.badSectorListWritten)
            outcome.badSectorListProblem = list.Problem();
    }
    return outcome;
}

} // namespace orvane
