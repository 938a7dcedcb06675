#include "Linearize.h"

#include "ConsistencyOutput.h"
#include "FragmentOutput.h"
#include "FragmentPlan.h"
#include "StandardOutputSink.h"
#include "TerminalProgress.h"
#include "orvane/assemble/ConsistencyCheck.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/cli/MdAssembly.h"
#include "orvane/cli/MemberSize.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/io/MemberSet.h"
#include "orvane/output/FragmentNames.h"
#include "orvane/output/LostSectorList.h"
#include "orvane/output/MapJob.h"
#include "orvane/output/MapKeeper.h"
#include "orvane/output/OutputMemberCheck.h"
#include "orvane/posix/PathParts.h"
#include "orvane/posix/ShownText.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace orvane::linearize {

namespace {

std::atomic<int>* interruptFlag = nullptr;

extern "C" void OnInterrupt(int) {
    if (interruptFlag != nullptr) {
        interruptFlag->store(1);
    }
}

// Ctrl-C, termination and a hang-up end the walk after the reads under way, at a row, so
// that what was written is complete up to a row and every fragment is closed. The handler
// is used once: a second signal ends the program at once (unless the kernel holds it in a
// read it cannot interrupt).
class InterruptStopsWalk {
public:
    explicit InterruptStopsWalk(std::atomic<int>& stopRequested) {
        interruptFlag = &stopRequested;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &previous_[i]);
    }
    InterruptStopsWalk(const InterruptStopsWalk&) = delete;
    InterruptStopsWalk& operator=(const InterruptStopsWalk&) = delete;
    ~InterruptStopsWalk() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        interruptFlag = nullptr;
    }

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)]{};
};

// A reader that closes the pipe (SIGPIPE) and a file-size limit (SIGXFSZ, "ulimit -f") would
// end the program without a word; ignored, they come back as EPIPE and EFBIG from the write,
// which is reported like any failed write.
class WriteSignalsIgnored {
public:
    WriteSignalsIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &pipe_);
        ::sigaction(SIGXFSZ, &ignore, &fileSize_);
    }
    WriteSignalsIgnored(const WriteSignalsIgnored&) = delete;
    WriteSignalsIgnored& operator=(const WriteSignalsIgnored&) = delete;
    ~WriteSignalsIgnored() {
        ::sigaction(SIGPIPE, &pipe_, nullptr);
        ::sigaction(SIGXFSZ, &fileSize_, nullptr);
    }

private:
    struct sigaction pipe_ {};
    struct sigaction fileSize_ {};
};

void Say(std::FILE* messages, const std::string& line) {
    std::fprintf(messages, "raid-linearize: %s\n", posix::PrintableLine(line).c_str());
}

std::string MemberName(std::size_t slot, const std::string& path) {
    return "member " + std::to_string(slot + 1) + " (" + posix::ShownName(path) + ")";
}

// The job of the array: its geometry, and the member of every slot (an empty path: absent).
// The job's own fields only name the array; the walk follows the geometry.
void FillJob(const LinearizeOptions& options, const std::vector<std::string>& slots,
             const ArrayGeometry& geometry, ArrangementJob& job) {
    job.raidLevel = geometry.level == ArrayLevel::Raid5 ? 1 : 0;
    job.layoutKind = options.array.layoutKind;
    job.parityLayout = geometry.layout;
    job.memberCount = static_cast<std::uint16_t>(geometry.memberCount);
    job.blockSectors = geometry.blockSectors;
    job.dataStartSector = geometry.members[0].dataStart;
    job.memberSectors =
        static_cast<std::int64_t>(geometry.members[0].dataStart + geometry.members[0].dataSectors);
    job.geometry = geometry;
    job.retryTimePerMember = std::chrono::seconds(options.retrySeconds);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        const bool missing = slots[slot].empty();
        job.members[slot] = missing ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = slots[slot];
    }
    job.outputPath = options.outputPath;
    job.fragmentNumber = 1;
    job.stopRequested = 0;
}

void ReportMemberFaults(std::FILE* messages, const std::vector<MemberFault>& faults,
                        const std::string& prefix) {
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < faults.size() && i < kShown; ++i) {
        const MemberFault& fault = faults[i];
        const std::uint64_t last = fault.firstSector + fault.sectorCount - 1;
        Say(messages, prefix + MemberName(fault.slot, fault.devicePath) + ": cannot read sector" +
                          (fault.sectorCount == 1 ? " " + std::to_string(fault.firstSector)
                                                  : "s " + std::to_string(fault.firstSector) + "-" +
                                                        std::to_string(last)) +
                          ": " + fault.reason);
    }
    if (faults.size() > kShown) {
        Say(messages, prefix + "... and " + std::to_string(faults.size() - kShown) +
                          " more unreadable member ranges");
    }
}

// Exactly the bytes the walk will write: the image (for the window's kinds every walked row,
// whole; the last one may reach past the smallest member's end and is padded with zeros).
std::int64_t ImageBytes(const ArrangementJob& job) {
    return static_cast<std::int64_t>(job.Geometry().imageSectors * kSectorBytes);
}

// A --spill folder must be a folder this user can create files in.
std::string CheckSpillFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return "--spill " + folder + ": " + std::system_category().message(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "--spill " + folder + " is not a folder";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "--spill " + folder + ": " + std::system_category().message(errno);
    }
    return {};
}

std::string HowFar(const ImageSink& sink) {
    const std::vector<std::string> files = sink.Files();
    const std::string inFiles = " in " + std::to_string(files.size()) + " file(s), the last " +
                                (files.empty() ? std::string("none") : files.back());
    const std::optional<std::int64_t> stored = sink.BytesStored();
    if (!stored) {
        return "what was written is kept" + inFiles +
               " (a device: how much reached it is not known)";
    }
    return "what was written is kept: " + std::to_string(*stored) + " bytes (" +
           HumanBytes(*stored) + ", up to image sector " + std::to_string(*stored / 512) + ")" +
           inFiles;
}

// The sink's own failure, when it has not been said yet, and how far the writing got.
void SayFailure(std::FILE* messages, const ImageSink& sink) {
    const std::string failure = sink.Failure();
    Say(messages, failure.empty() ? HowFar(sink) : failure + "; " + HowFar(sink));
}

// The window's kinds (one data start for every member, read up to the smallest member's
// size): the data must start inside the members and leave room for one row. Empty when it does.
std::string CheckGeometry(std::uint64_t dataStart, std::uint32_t blockSectors,
                          std::int64_t usedSectors) {
    const std::uint64_t used = static_cast<std::uint64_t>(usedSectors);
    if (dataStart >= used)
        return "the data start, sector " + std::to_string(dataStart) +
               ", is at or past the end of the members (" + std::to_string(used) + " sectors)";
    if (used - dataStart < blockSectors)
        return "the members hold " + std::to_string(used - dataStart) +
               " sectors after the data start, less than one " + std::to_string(blockSectors) +
               "-sector block: not one row to read";
    return {};
}

// "warning: the members differ in size: ..." when they do: which is the smallest, and how much
// of the others the walk leaves unread.
std::string UnequalSizes(const std::vector<std::string>& paths, const cli::MemberSizes& sizes,
                         std::int64_t usedSectors) {
    std::int64_t unused = 0;
    bool differ = false;
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        if (paths[slot].empty())
            continue;
        differ = differ || sizes.sectors[slot] != sizes.smallest;
        unused += std::max<std::int64_t>(sizes.sectors[slot] - usedSectors, 0);
    }
    if (!differ)
        return {};
    return "warning: the members differ in size; " +
           MemberName(sizes.smallestSlot, paths[sizes.smallestSlot]) + " is the smallest (" +
           std::to_string(sizes.smallest) + " sectors), and " + std::to_string(unused) +
           " sectors (" + HumanBytes(unused * 512) + ") of the others are not used";
}

// Standard output as the image: it must be there, not a terminal, and not a member.
std::string CheckStandardOutput(const MemberStorage& members, bool closedAtStart,
                                struct stat& info) {
    if (closedAtStart)
        return "-o -: standard output was closed when the program started; give it a file";
    if (::isatty(STDOUT_FILENO))
        return "-o - would write the image to the terminal; redirect standard output";
    if (::fstat(STDOUT_FILENO, &info) != 0)
        return "-o -: " + std::system_category().message(errno);
    // Standard output redirected onto a member ("> member.img") would overwrite it.
    const std::string refusal = members.Check(STDOUT_FILENO, info, "standard output").refusal;
    return refusal.empty() ? refusal : "-o -: standard output: " + refusal;
}

// The fragments a map lists must be the ones this command line writes: the output, then the
// fragment names in the output's folder or a --spill folder. Empty when they are.
std::string CheckListedFragments(const LinearizeOptions& options, const ResumePoint& resume) {
    std::vector<std::string> paths;
    for (const WrittenFragment& fragment : resume.fragments)
        paths.push_back(fragment.path);
    paths.insert(paths.end(), resume.laterFragments.begin(), resume.laterFragments.end());
    const std::string stem =
        FragmentStem(posix::FileNameOf(options.outputPath), FragmentNaming::LastExtension);
    std::vector<std::string> folders{posix::FolderOf(options.outputPath)};
    for (const std::string& folder : options.spillFolders)
        folders.push_back(posix::FolderOf(posix::JoinPath(folder, "x")));
    for (std::size_t k = 1; k < paths.size(); ++k) {
        const bool named =
            posix::FileNameOf(paths[k]) == FragmentFileName(stem, static_cast<std::uint32_t>(k));
        const bool placed =
            std::find(folders.begin(), folders.end(), posix::FolderOf(paths[k])) != folders.end();
        if (!named || !placed)
            return "the map was changed: it lists " + paths[k] + " as fragment " +
                   std::to_string(k + 1) + ", which this command line would not write";
    }
    return {};
}

// All lost ranges: the earlier run's (before the resumed rows) and this run's.
std::vector<SectorRange> AllLost(const std::vector<SectorRange>& earlier,
                                 const std::vector<SectorRange>& now) {
    std::vector<SectorRange> all = earlier;
    for (const SectorRange& range : now) {
        if (!all.empty() && all.back().start + all.back().count == range.start)
            all.back().count += range.count;
        else
            all.push_back(range);
    }
    return all;
}

// --check-only: the parity of every row checked, no image written.
int RunCheck(const LinearizeOptions& options, ArrangementJob& job, const MemberStorage& members,
             const std::vector<std::string>& slots, std::FILE* messages, bool showProgress) {
    // The map of rows that disagree is opened as the lost-sector list is: never onto a member.
    LostSectorList map;
    if (!options.inconsistentMapPath.empty() &&
        !map.Open(options.inconsistentMapPath, members, {})) {
        Say(messages, "--inconsistent-map " + options.inconsistentMapPath + ": " + map.Problem());
        return kExitCouldNotGoOn;
    }
    TerminalProgress progress(messages, showProgress, job.TotalBytes());
    ConsistencyReport report;
    {
        InterruptStopsWalk interrupt(job.stopRequested);
        report = CheckConsistency(job, progress);
        progress.Close();
    }
    if (!report.error.empty()) {
        map.Discard();
        Say(messages, report.error);
        return kExitCouldNotGoOn;
    }
    if (!options.inconsistentMapPath.empty() &&
        !map.WriteText(InconsistentMapText(report,
                                           std::string("raid-linearize (Orvane) ") + ORVANE_VERSION,
                                           report.checkedSectors))) {
        Say(messages, "--inconsistent-map " + options.inconsistentMapPath +
                          ": cannot be written: " + map.Problem());
        return kExitCouldNotGoOn;
    }
    const bool parityQ = job.Geometry().level == ArrayLevel::Raid6;
    if (options.json) {
        std::fputs(ConsistencyJson(report, slots, parityQ).c_str(), stdout);
        std::fflush(stdout);
    } else if (!options.quiet || report.rowsInconsistent > 0) {
        for (const std::string& line : ConsistencySummary(report, slots, parityQ))
            Say(messages, line);
    }
    if (report.stopped) {
        Say(messages, "stopped: the rows after image sector " +
                          std::to_string(report.checkedSectors) + " were not checked");
        return kExitCouldNotGoOn;
    }
    return report.rowsInconsistent > 0 ? kExitSectorsLost : kExitComplete;
}

} // namespace

int RunLinearize(const LinearizeOptions& options, std::FILE* messages, bool showProgress,
                 bool standardOutputClosed) {
    const std::vector<std::string>& paths = options.members;
    const WriteSignalsIgnored writeSignals;

    // Everything that can be checked before a file is created.
    for (const std::string& folder : options.spillFolders) {
        if (const std::string reason = CheckSpillFolder(folder); !reason.empty()) {
            Say(messages, reason);
            return kExitUsage;
        }
    }
    if (!options.spillFolders.empty()) {
        struct stat output {};
        if (::lstat(options.outputPath.c_str(), &output) == 0 && !S_ISREG(output.st_mode) &&
            !S_ISLNK(output.st_mode)) {
            Say(messages, "--spill has no use: " + options.outputPath +
                              " is a device or pipe, written as one stream");
            return kExitUsage;
        }
    }
    cli::MemberSizes sizes = cli::MeasureMembers(paths, options.array.fromMd);
    if (!sizes.refusal.empty()) {
        Say(messages, sizes.refusal);
        return sizes.givenTwice ? kExitUsage : kExitCouldNotGoOn;
    }
    // The array: from the md superblocks, or as the options say.
    std::vector<std::string> slots = paths;
    ArrayGeometry geometry;
    std::vector<std::uint64_t> measured(sizes.sectors.begin(), sizes.sectors.end());
    if (options.array.fromMd) {
        const cli::MdArray md =
            cli::AssembleMd(paths, measured, sizes.Descriptors(), options.array.mdArrayUuid);
        sizes.opened.clear();
        if (!md.error.empty()) {
            // Several arrays and none picked: each listed, then what to do.
            for (const std::string& line : md.arraysFound)
                Say(messages, "md array " + line);
            Say(messages, md.error);
            return md.pickNeeded ? kExitUsage : kExitCouldNotGoOn;
        }
        // The array found, unless quiet; members left out or trusted in part, always.
        for (std::size_t i = options.quiet ? 1 : 0; i < md.notes.size(); ++i)
            Say(messages, md.notes[i]);
        slots = md.slotPaths;
        geometry = md.geometry;
    } else {
        const cli::ArrayOptions& array = options.array;
        const bool uniform = array.dataStarts.size() == 1 && array.memberSizes.size() <= 1 &&
                             array.shape.level != ArrayLevel::Linear;
        const std::int64_t usedSectors = array.memberSizes.empty()
                                             ? sizes.smallest
                                             : static_cast<std::int64_t>(array.memberSizes.front());
        if (uniform) {
            if (const std::string reason =
                    CheckGeometry(array.dataStarts.front(), array.shape.blockSectors,
                                  std::min(usedSectors, sizes.smallest));
                !reason.empty()) {
                Say(messages, reason);
                return kExitCouldNotGoOn;
            }
        }
        const cli::BuiltGeometry built = cli::BuildGeometry(array, paths, measured);
        if (!built.error.empty()) {
            Say(messages, built.error);
            return kExitCouldNotGoOn;
        }
        geometry = built.geometry;
        if (uniform) {
            if (const std::string warning = UnequalSizes(paths, sizes, usedSectors);
                !warning.empty())
                Say(messages, warning);
        }
    }
    for (const std::uint64_t size : options.array.memberSizes) {
        if (size > static_cast<std::uint64_t>(sizes.smallest) && !options.quiet) {
            Say(messages, "note: --member-sectors " + std::to_string(size) +
                              " is more than the smallest member (" +
                              std::to_string(sizes.smallest) +
                              " sectors); sectors past a member's end are written as zeros");
            break;
        }
    }
    ArrangementJob job;
    FillJob(options, slots, geometry, job);
    const MemberStorage members(paths);
    if (options.checkOnly)
        return RunCheck(options, job, members, slots, messages, showProgress);

    // The map's job must be this one; nothing is changed before that is known.
    std::vector<MapNote> jobNotes;
    ResumePoint resume;
    if (!options.mapPath.empty())
        jobNotes = JobNotes(job, options.fragmentBytes, options.spillFolders);
    if (options.resume) {
        const LoadedMap loaded = ReadRescueMap(
            options.mapPath, LargestMapBytes(job.Geometry().imageSectors * kSectorBytes));
        if (!loaded.error.empty()) {
            Say(messages, "--resume: cannot read the map " + options.mapPath + ": " + loaded.error +
                              "; nothing was changed");
            return kExitCouldNotGoOn;
        }
        resume = FindResumePoint(loaded, jobNotes, job);
        if (resume.error.empty())
            resume.error = CheckListedFragments(options, resume);
        if (!resume.error.empty()) {
            Say(messages,
                "--resume: " + options.mapPath + ": " + resume.error + "; nothing was changed");
            return kExitCouldNotGoOn;
        }
        job.startRow = resume.startRow;
    }

    struct stat standardOutput {};
    if (options.ToStandardOutput()) {
        if (const std::string reason =
                CheckStandardOutput(members, standardOutputClosed, standardOutput);
            !reason.empty()) {
            Say(messages, reason);
            return kExitCouldNotGoOn;
        }
    }

    // The list is opened (not emptied) before the image, so that neither can be the other.
    LostSectorList list;
    if (!options.badSectorsPath.empty()) {
        LostSectorList::Files image;
        if (options.ToStandardOutput())
            image.emplace_back(posix::IdentityOf(standardOutput), "the image (standard output)");
        if (!list.Open(options.badSectorsPath, members, image)) {
            Say(messages, "--bad-sectors " + options.badSectorsPath + ": " + list.Problem());
            return kExitCouldNotGoOn;
        }
    }

    // The map is opened (not changed) after the list, so that neither can be the other.
    RescueMap map;
    if (!options.mapPath.empty()) {
        LostSectorList::Files others;
        if (!options.badSectorsPath.empty())
            others.emplace_back(list.Identity(),
                                "the list of lost sectors (" + options.badSectorsPath + ")");
        if (!map.Open(options.mapPath, members, others,
                      std::string("raid-linearize (Orvane) ") + ORVANE_VERSION)) {
            Say(messages, "--map " + options.mapPath + ": " + map.Problem());
            list.Discard();
            return kExitCouldNotGoOn;
        }
        map.SetImageBytes(job.Geometry().imageSectors * kSectorBytes);
        map.SetFinished(resume.finishedBytes);
        map.SetLost(resume.lost);
    }
    const auto discardFiles = [&] {
        list.Discard();
        map.Discard();
    };

    TerminalProgress progress(messages, showProgress, job.TotalBytes());
    std::unique_ptr<ImageSink> sink;
    FragmentOutput* fragments = nullptr; // the sink, when it is fragment files
    std::unique_ptr<MapKeeper> keeper;
    if (options.ToStandardOutput()) {
        sink = std::make_unique<StandardOutputSink>();
    } else {
        const ArrayMapping mapping(job.Geometry());
        FragmentPlan plan;
        plan.output = options.outputPath;
        plan.spillFolders = options.spillFolders;
        plan.laterFragments =
            LaterFragments(mapping.RowCount(), mapping.RowDataSectors() * kSectorBytes,
                           static_cast<std::uint64_t>(options.fragmentBytes));
        PlanGuards guards;
        guards.members = &members;
        if (!options.badSectorsPath.empty())
            guards.list = list.Identity();
        // The map's file changes with every write, so its name is kept away from the
        // fragments' here, once, while the file is there.
        if (!options.mapPath.empty())
            guards.map = map.Identity();
        if (const std::string reason = CheckFragmentPlan(plan, guards); !reason.empty()) {
            Say(messages, reason);
            discardFiles();
            return kExitCouldNotGoOn;
        }
        auto output = std::make_unique<FragmentOutput>(
            job, options.fragmentBytes, ImageBytes(job), options.spillFolders,
            [messages, &progress](const std::string& line) {
                progress.ClearLine();
                Say(messages, line);
            },
            !options.mapPath.empty());
        if (!options.badSectorsPath.empty())
            output->Writer().AlsoWriting(list.Identity(), "the list of lost sectors (" +
                                                              options.badSectorsPath + ")");
        if (options.resume &&
            !output->Resume(resume.fragments, static_cast<std::int64_t>(resume.finishedBytes))) {
            Say(messages, "--resume: " + output->Failure() + "; nothing was changed");
            discardFiles();
            return kExitCouldNotGoOn;
        }
        if (!options.mapPath.empty())
            keeper = std::make_unique<MapKeeper>(*output, output->Writer(), map, jobNotes);
        fragments = output.get();
        sink = std::move(output);
    }
    if (!options.resume && !sink->Open()) {
        Say(messages, sink->Failure());
        discardFiles();
        return kExitCouldNotGoOn;
    }

    WalkReport report;
    RetryOutcome retry;
    // The retry pass reads the members through handles held since before the walk: the very
    // disks the walk read, even one whose detach was deferred while the walk held it.
    MemberSet retryMembers;
    const bool retryHeld = fragments != nullptr && options.retryPasses > 0 &&
                           retryMembers.Open(job, job.Geometry()).empty();
    {
        InterruptStopsWalk interrupt(job.stopRequested);
        report = WalkStripes(job, keeper ? static_cast<ChunkSink&>(*keeper) : *sink, progress);
        progress.Close();
        // The earlier run's lost ranges (a resumed job) get the retry pass with this run's.
        if (!resume.lost.empty() && report.end == WalkEnd::Completed) {
            report.lostRanges = AllLost(resume.lost, report.lostRanges);
            for (const SectorRange& range : resume.lost)
                report.sectorsLost += range.count;
        }
        // The retry pass puts what it recovers into the fragments or the block device: not
        // into a pipe or character device, which took the bytes once.
        const bool retrying = report.end == WalkEnd::Completed && report.sectorsLost > 0 &&
                              fragments != nullptr && !sink->Failed() && options.retryPasses > 0;
        if (retrying && !fragments->Writer().RewritesInPlace() && !options.quiet)
            Say(messages, "no retry pass: " + options.outputPath +
                              " is a pipe or character device, where written bytes cannot be "
                              "replaced; the lost sectors stay zeros");
        if (retrying && fragments->Writer().RewritesInPlace()) {
            if (!options.quiet)
                Say(messages, "retry pass: reading the " + std::to_string(report.sectorsLost) +
                                  " lost sectors again, one logical block at a time");
            retry = RetryLostSectors(job, report, options.retryPasses, *fragments,
                                     retryHeld ? &retryMembers : nullptr);
            if (!options.quiet)
                Say(messages, "retry pass: " + std::to_string(retry.sectorsRecovered) +
                                  " sectors recovered, " + std::to_string(report.sectorsLost) +
                                  " still lost" + RetryEndNote(retry));
        }
    }
    ReportMemberFaults(messages, report.memberFaults, "");
    ReportMemberFaults(messages, retry.memberFaults, "retry pass: ");
    for (const GoneMember& gone : report.goneMembers) {
        if (report.end != WalkEnd::MemberGone || &gone != &report.goneMembers.back())
            Say(messages, MemberName(gone.slot, gone.devicePath) + " was gone (" + gone.reason +
                              ") from image sector " + std::to_string(gone.imageSector) +
                              " on: its blocks were rebuilt from the other members");
    }
    // A job that did not reach the end keeps the earlier run's lost ranges too.
    if (!resume.lost.empty() && report.end != WalkEnd::Completed) {
        report.lostRanges = AllLost(resume.lost, report.lostRanges);
        for (const SectorRange& range : resume.lost)
            report.sectorsLost += range.count;
    }

    int status = report.sectorsLost > 0 ? kExitSectorsLost : kExitComplete;
    if (!options.badSectorsPath.empty() && !list.Write(report.lostRanges)) {
        Say(messages, "cannot write " + options.badSectorsPath + ": " + list.Problem());
        status = kExitCouldNotGoOn;
    }
    if (keeper) {
        map.SetLost(report.lostRanges);
        if (!map.Flush() || !keeper->Problem().empty()) {
            Say(messages, "cannot write the map " + options.mapPath + ": " +
                              (keeper->Problem().empty() ? map.Problem() : keeper->Problem()));
            status = kExitCouldNotGoOn;
        }
    }
    switch (report.end) {
    case WalkEnd::OpenFailed:
        Say(messages, report.error);
        return kExitCouldNotGoOn;
    case WalkEnd::MemberGone:
        // The rows before the band in which it went are written; the job can go on from
        // there once the member is back.
        Say(messages, "stopped: " + report.error + "; the image is complete up to byte " +
                          std::to_string(report.bytesCopied) + " (image sector " +
                          std::to_string(report.bytesCopied / kSectorBytes) + "); " +
                          HowFar(*sink));
        return kExitCouldNotGoOn;
    case WalkEnd::Stopped:
        if (sink->Failed()) { // the last bytes could not be written when the output was closed
            SayFailure(messages, *sink);
        } else {
            Say(messages, "stopped on request; " + HowFar(*sink));
        }
        return kExitCouldNotGoOn;
    case WalkEnd::SinkDeclined:
    case WalkEnd::WriteFailed:
        SayFailure(messages, *sink);
        return kExitCouldNotGoOn;
    case WalkEnd::Completed:
        break;
    }
    if (sink->Failed()) { // the last bytes could not be written when the output was closed
        SayFailure(messages, *sink);
        return kExitCouldNotGoOn;
    }
    if (!options.quiet) {
        const std::vector<std::string> files = sink->Files();
        const std::string where = files.size() == 1 ? files.front()
                                                    : std::to_string(files.size()) + " files, " +
                                                          files.front() + " to " + files.back();
        const std::int64_t stored = sink->BytesStored().value_or(report.bytesCopied);
        Say(messages, "wrote " + std::to_string(stored) + " bytes (" + HumanBytes(stored) +
                          ") to " + where + "; " + std::to_string(report.sectorsRecovered) +
                          " sectors recovered, " + std::to_string(report.sectorsLost) +
                          " sectors lost");
    }
    return status;
}

// Descriptors 0, 1 and 2 are opened on /dev/null where they are closed, so that no file this
// program opens takes their place (the image must never go to a file that was meant to get
// messages, or the other way round). True when standard output was closed.
bool OpenStandardDescriptors() {
    bool outputClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        outputClosed = outputClosed || fd == STDOUT_FILENO;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return outputClosed;
}

int LinearizeMain(const std::vector<std::string>& args) {
    const bool standardOutputClosed = OpenStandardDescriptors();
    const ParsedCommandLine parsed = ParseCommandLine(args);
    switch (parsed.action) {
    case ParsedCommandLine::Action::Help:
        std::fputs(UsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitComplete : kExitCouldNotGoOn;
    case ParsedCommandLine::Action::Version:
        std::printf("raid-linearize (Orvane) %s\n", ORVANE_VERSION);
        return std::fflush(stdout) == 0 ? kExitComplete : kExitCouldNotGoOn;
    case ParsedCommandLine::Action::Error:
        Say(stderr, parsed.error + " (see raid-linearize --help)");
        return kExitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    const bool showProgress = !parsed.options.quiet && ::isatty(STDERR_FILENO);
    return RunLinearize(parsed.options, stderr, showProgress, standardOutputClosed);
}

} // namespace orvane::linearize
