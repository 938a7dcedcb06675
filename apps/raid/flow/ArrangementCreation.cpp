/*
 * Runs one arrangement-file creation, from the output choice to the lost-sector list, with no
 * window code: questions go through UserPrompts and figures go through ArrangementDisplay. An
 * ArrangementWriter over a PromptedDestination stores the image. When the map beside the first
 * fragment opens, a MapKeeper becomes the walk's sink; otherwise the walk feeds the writer itself.
 * An early return leaves the outcome's later fields at their defaults.
 */
#include "ArrangementCreation.h"

#include "OutputChoice.h"
#include "PromptedDestination.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/output/LostSectorList.h"
#include "orvane/output/MapJob.h"
#include "orvane/output/MapKeeper.h"

#include <chrono>

namespace orvane {

namespace {

// The fragments written so far, each with the words that name it in a refusal.
std::vector<std::pair<posix::FileIdentity, std::string>>
FragmentFiles(const ArrangementWriter& writer) {
    std::vector<std::pair<posix::FileIdentity, std::string>> files;
    // The wording counts from 1: index 0 is named "fragment 1 of the image (path)".
    for (std::size_t k = 0; k < writer.Fragments().size(); ++k)
        files.emplace_back(writer.Fragments()[k].identity, "fragment " + std::to_string(k + 1) +
                                                               " of the image (" +
                                                               writer.Fragments()[k].path + ")");
    return files;
}

} // namespace

ArrangementOutcome CreateArrangement(ArrangementJob& job, UserPrompts& prompts,
                                     ArrangementDisplay& display, WriterSettings settings) {
    ArrangementOutcome outcome;
    display.ShowPercent(0);
    job.fragmentNumber = 1;
    settings.replaceFirstName = true; // the save dialog or the output choice asked
    settings.syncOnClose = true;      // the map calls no byte finished before it is on disk
    // Read before settings is moved into the writer; after the move it must not be used.
    const std::int64_t fragmentBytes = settings.fragmentThreshold;
    PromptedDestination destination(prompts);
    ArrangementWriter writer(job, destination, std::move(settings));
    if (!ChooseOutputFile(job, prompts, writer.FreeSpace()))
        return outcome;

    if (!writer.OpenFirstFragment()) {
        const WriterProblem& problem = writer.FirstProblem();
        // Only a refusal adds "Nothing was written."; a creation error gets the problem's text
        // alone.
        prompts.ShowMessage(problem.Text("\n\n") + (problem.kind == WriterProblem::Kind::Refused
                                                        ? "\n\nNothing was written."
                                                        : ""),
                            PromptIcon::Error, PromptButtons::Ok);
        return outcome;
    }
    outcome.walked = true;
    outcome.firstFragment = job.outputPath;
    outcome.memberCount = job.memberCount;
    for (int slot = 0; slot < job.memberCount; ++slot) {
        // Slots holding kBlankMember are the absent ones; for example, members {A, blank, C} give
        // absentSlots {1}.
        if (job.members[slot] == kBlankMember)
            outcome.absentSlots.push_back(slot);
    }
    display.ShowTotalSize(job.ImageBytes());

    // The map beside the first fragment; a job goes on without one when it cannot be kept.
    // No fragment can take its name: theirs end in a number.
    outcome.map = outcome.firstFragment + ".map";
    RescueMap map;
    std::unique_ptr<MapKeeper> keeper;
    if (map.Open(outcome.map, writer.Members(), FragmentFiles(writer), "raid (Orvane)")) {
        map.SetImageBytes(static_cast<std::uint64_t>(job.ImageBytes()));
        keeper = std::make_unique<MapKeeper>(writer, writer, map, JobNotes(job, fragmentBytes, {}));
    } else {
        outcome.mapProblem = map.Problem();
    }

    const auto started = std::chrono::steady_clock::now();
    // The cast gives both branches of the conditional the same type, ChunkSink&.
    outcome.report = WalkStripes(job, keeper ? static_cast<ChunkSink&>(*keeper) : writer, display);
    // The retry pass runs only after a complete walk that lost sectors, with a writer that has not
    // failed and is not a stream; otherwise retry keeps its default.
    if (outcome.report.end == WalkEnd::Completed && outcome.report.sectorsLost > 0 &&
        !writer.Failed() && !writer.IsStream())
        outcome.retry = RetryLostSectors(job, outcome.report, kRetryPasses, writer);
    if (keeper) {
        // What the retry pass put in place is on the disk (WriteAt syncs when a map is kept).
        map.SetLost(outcome.report.lostRanges);
        // A problem the keeper recorded wins; the map's own problem is used only when Flush failed
        // and the keeper reported none.
        if (!map.Flush() || !keeper->Problem().empty())
            outcome.mapProblem = keeper->Problem().empty() ? map.Problem() : keeper->Problem();
    }
    // Timing starts after the first fragment and the map are open, so time spent in the save
    // dialog is not counted.
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const WrittenFragment& fragment : writer.Fragments())
        outcome.fragments.push_back(fragment.path);
    outcome.writerFailed = writer.Failed();
    const WalkReport& report = outcome.report;
    if (report.end == WalkEnd::OpenFailed) {
        const std::string after =
            report.bytesCopied == 0
                ? "Nothing was read."
                : "The arrangement file is incomplete: it holds the array's first " +
                      std::to_string(report.bytesCopied) + " bytes.";
        prompts.ShowMessage(report.error + "\n\n" + after, PromptIcon::Error, PromptButtons::Ok);
        // Returning here leaves finished false and writes no bad-sector list, even when sectors
        // were lost.
        return outcome;
    }
    outcome.finished = report.end == WalkEnd::Completed && !writer.Failed();

    if (report.sectorsLost > 0) {
        outcome.badSectorList = outcome.firstFragment + ".bad";
        LostSectorList::Files fragments = FragmentFiles(writer);
        if (keeper)
            fragments.emplace_back(map.Identity(), "the map of the image (" + outcome.map + ")");
        LostSectorList list;
        outcome.badSectorListWritten =
            list.Open(outcome.badSectorList, writer.Members(), fragments) &&
            list.Write(report.lostRanges);
        if (!outcome.badSectorListWritten)
            outcome.badSectorListProblem = list.Problem();
    }
    return outcome;
}

} // namespace orvane
