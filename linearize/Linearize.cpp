/*
 * Runs one linearize job from parsed options to exit status. RunLinearize first makes every check
 * that creates nothing: spill folders, member sizes, members that are the same disk, an output or
 * bad-sectors list that is a member. It then fills an ArrangementJob and picks a sink: standard
 * output, or FragmentOutput sharing that job. After the sink opens, WalkStripes runs with Ctrl-C
 * and termination turned into a stop request. Member faults and the lost-range list are written
 * afterwards, and the walk's end is mapped to a status and a message. LinearizeMain parses the
 * command line and handles help, version and errors before any of this.
 */
#include "Linearize.h"

#include "FragmentOutput.h"
#include "MemberSize.h"
#include "StandardOutputSink.h"
#include "TerminalProgress.h"
#include "engine/OutputMemberCheck.h"
#include "engine/RowOrder.h"
#include "engine/StripeWalker.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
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

// Set and cleared only by InterruptStopsWalk; null whenever no walk is running, and the handler
// checks for that.
std::atomic<int>* interruptFlag = nullptr;

// Only an atomic store, which a signal handler may do; the walk sees the flag at its next check,
// the top of the next row.
extern "C" void OnInterrupt(int) {
    if (interruptFlag != nullptr) {
        interruptFlag->store(1);
    }
}

// Ctrl-C and termination end the walk at the top of the next row, so that what was written
// is complete up to a row and every fragment is closed.
class InterruptStopsWalk {
public:
    // The pointer is set before the handler is installed, so a signal that arrives at once already
    // finds the job's flag. The previous actions are saved for the destructor.
    explicit InterruptStopsWalk(std::atomic<int>& stopRequested) {
        interruptFlag = &stopRequested;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previousInterrupt_);
        ::sigaction(SIGTERM, &action, &previousTerminate_);
    }
    InterruptStopsWalk(const InterruptStopsWalk&) = delete;
    InterruptStopsWalk& operator=(const InterruptStopsWalk&) = delete;
    // The old actions come back first and the pointer is cleared after; a signal landing in
    // between meets the handler's null check.
    ~InterruptStopsWalk() {
        ::sigaction(SIGINT, &previousInterrupt_, nullptr);
        ::sigaction(SIGTERM, &previousTerminate_, nullptr);
        interruptFlag = nullptr;
    }

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

// Every message gets the program's prefix and its own line, e.g. "raid-linearize: stopped on
// request; ...".
void Say(std::FILE* messages, const std::string& line) {
    std::fprintf(messages, "raid-linearize: %s\n", line.c_str());
}

// Slots are zero-based and shown from 1: slot 0 with path a.img reads "member 1 (a.img)".
std::string MemberName(std::size_t slot, const std::string& path) {
    return "member " + std::to_string(slot + 1) + " (" + path + ")";
}

// A missing slot gets kBlankMember in members while devicePaths keeps its empty string.
// fragmentNumber 1 and stopRequested 0 are the starting state FragmentOutput and the walk expect.
void FillJob(const LinearizeOptions& options, std::int64_t memberSectors, ArrangementJob& job) {
    job.raidLevel = options.raidLevel;
    job.layoutKind = options.layoutKind;
    job.parityLayout = options.layout;
    job.memberCount = static_cast<std::uint16_t>(options.members.size());
    job.blockSectors = options.blockSectors;
    job.dataStartSector = options.dataStartSector;
    job.memberSectors = memberSectors;
    for (std::size_t slot = 0; slot < options.members.size(); ++slot) {
        const bool missing = options.members[slot].empty();
        job.members[slot] = missing ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = options.members[slot];
    }
    job.outputPath = options.outputPath;
    job.fragmentNumber = 1;
    job.stopRequested = 0;
}

// At most ten ranges are listed, then one line with the count of the rest; 13 faults give ten
// lines plus "... and 3 more".
void ReportMemberFaults(std::FILE* messages, const WalkReport& report) {
    constexpr std::size_t kShown = 10;
    for (std::size_t i = 0; i < report.memberFaults.size() && i < kShown; ++i) {
        const MemberFault& fault = report.memberFaults[i];
        // Inclusive end: firstSector 100 with count 3 prints "sectors 100-102"; count 1 prints
        // "sector 100".
        const std::uint64_t last = fault.firstSector + fault.sectorCount - 1;
        Say(messages, MemberName(fault.slot, fault.devicePath) + ": cannot read sector" +
                          (fault.sectorCount == 1 ? " " + std::to_string(fault.firstSector)
                                                  : "s " + std::to_string(fault.firstSector) + "-" +
                                                        std::to_string(last)) +
                          ": " + fault.reason);
    }
    if (report.memberFaults.size() > kShown) {
        Say(messages, "... and " + std::to_string(report.memberFaults.size() - kShown) +
                          " more unreadable member ranges");
    }
}

// Whether two names lead to the same file, existing or not.
bool SameFileName(const std::string& a, const std::string& b) {
    std::error_code error;
    // weakly_canonical resolves the part that exists and normalizes the rest, so "out.img" and
    // "./out.img" compare equal even before the file exists.
    const auto canonicalA = std::filesystem::weakly_canonical(a, error);
    const auto canonicalB = std::filesystem::weakly_canonical(b, error);
    // If the names differ, a non-empty reason from CheckOutputIsNotMember, with b as the only
    // member, still counts as the same file.
    return !error && (canonicalA == canonicalB || !CheckOutputIsNotMember(a, {b}).empty());
}

// Exactly the bytes the walk will write: every walked row, whole (the last one may reach past
// the smallest member's end and is padded with zeros). TotalBytes() also counts the sectors
// before the data start and so can be more or less than this.
std::int64_t ImageBytes(const ArrangementJob& job) {
    // The product is formed in unsigned 64-bit arithmetic; the option limits keep it in range. For
    // example, 10 rows of 3 data blocks of 128 sectors are 3840 sectors, times kSectorBytes.
    const std::uint64_t rows =
        WalkedRowCount(job.dataStartSector, job.blockSectors, job.memberSectors);
    return static_cast<std::int64_t>(rows * static_cast<std::uint64_t>(job.DataMembersPerRow()) *
                                     job.blockSectors * kSectorBytes);
}

// A --spill folder must be a folder this user can create files in.
std::string CheckSpillFolder(const std::string& folder) {
    // Write permission lets fragments be created in the folder, and search permission lets them be
    // reached. errno from stat or access supplies the reason.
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

// The sector figure is stored bytes divided by 512, rounded down: 1,000,000 bytes reads "up to
// image sector 1953". An empty file list reads "the last none".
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
    // An empty Failure() means the message was already reported as it happened, so only the
    // progress is added.
    const std::string failure = sink.Failure();
    Say(messages, failure.empty() ? HowFar(sink) : failure + "; " + HowFar(sink));
}

} // namespace

// All checks come before the bad-sectors list or the sink is created, so a refused command line
// leaves no new file behind.
int RunLinearize(const LinearizeOptions& options, std::FILE* messages, bool showProgress) {
    const std::vector<std::string>& paths = options.members;

    // Everything that can be checked before a file is created.
    for (const std::string& folder : options.spillFolders) {
        if (const std::string reason = CheckSpillFolder(folder); !reason.empty()) {
            Say(messages, reason);
            return kExitUsage;
        }
    }
    // A stream is never split, so a spill folder could never be used. This catches an existing
    // device or pipe; "-o -" is already refused by ParseCommandLine.
    if (!options.spillFolders.empty() && FragmentOutput::IsStream(options.outputPath)) {
        Say(messages, "--spill has no use: " + options.outputPath +
                          " is a device or pipe, written as one stream");
        return kExitUsage;
    }
    // With options from ParseCommandLine, at least two slots are non-empty, so at least one size
    // replaces this starting value.
    std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        if (paths[slot].empty()) {
            continue;
        }
        const MemberSize size = QueryMemberSize(paths[slot]);
        if (!size.error.empty()) {
            Say(messages, "cannot open " + MemberName(slot, paths[slot]) + ": " + size.error);
            return kExitCouldNotGoOn;
        }
        smallest = std::min(smallest, size.sectors);
    }
    // Each pair of given members is compared once; empty slots are skipped.
    for (std::size_t a = 0; a < paths.size(); ++a) {
        for (std::size_t b = a + 1; b < paths.size(); ++b) {
            if (!paths[a].empty() && !paths[b].empty() &&
                !CheckOutputIsNotMember(paths[a], {paths[b]}).empty()) {
                Say(messages, MemberName(a, paths[a]) + " and " + MemberName(b, paths[b]) +
                                  " are the same disk or file");
                return kExitUsage;
            }
        }
    }
    // "/dev/stdout" names whatever standard output is open on, so "> member.img" is caught like -o
    // member.img.
    if (options.ToStandardOutput()) {
        if (::isatty(STDOUT_FILENO)) {
            Say(messages, "-o - would write the image to the terminal; redirect standard output");
            return kExitUsage;
        }
        // Standard output redirected onto a member ("> member.img") would overwrite it.
        if (const std::string reason = CheckOutputIsNotMember("/dev/stdout", paths);
            !reason.empty()) {
            Say(messages, reason);
            return kExitUsage;
        }
    } else if (const std::string reason = CheckOutputIsNotMember(options.outputPath, paths);
               !reason.empty()) {
        Say(messages, reason);
        return kExitUsage;
    }
    // The lost-range list must be neither a member nor the output. The output comparison is made
    // only when the output is a file name.
    if (!options.badSectorsPath.empty()) {
        if (const std::string reason = CheckOutputIsNotMember(options.badSectorsPath, paths);
            !reason.empty()) {
            Say(messages, "--bad-sectors " + options.badSectorsPath + ": " + reason);
            return kExitUsage;
        }
        if (!options.ToStandardOutput() &&
            SameFileName(options.badSectorsPath, options.outputPath)) {
            Say(messages, "--bad-sectors " + options.badSectorsPath + " is the output itself");
            return kExitUsage;
        }
    }

    // Only a note: the walk still uses the larger size, padding with zeros.
    if (options.memberSectors && *options.memberSectors > smallest && !options.quiet) {
        Say(messages, "note: --member-sectors " + std::to_string(*options.memberSectors) +
                          " is more than the smallest member (" + std::to_string(smallest) +
                          " sectors); sectors past a member's end are written as zeros");
    }
    ArrangementJob job;
    // Without --member-sectors the smallest member's size is used, so no member is read past its
    // end.
    FillJob(options, options.memberSectors.value_or(smallest), job);

    std::FILE* badSectors = nullptr;
    if (!options.badSectorsPath.empty()) {
        // Created before the sink, so a list that cannot be created costs no image writing.
        badSectors = std::fopen(options.badSectorsPath.c_str(), "we");
        if (badSectors == nullptr) {
            Say(messages, "cannot create " + options.badSectorsPath + ": " +
                              std::system_category().message(errno));
            return kExitCouldNotGoOn;
        }
    }
    // The progress total is TotalBytes, which also counts the sectors before the data start (see
    // ImageBytes).
    TerminalProgress progress(messages, showProgress, job.TotalBytes());
    std::unique_ptr<ImageSink> sink;
    if (options.ToStandardOutput()) {
        sink = std::make_unique<StandardOutputSink>();
    } else {
        // ImageBytes feeds the one-file room test. The report callback clears the progress line
        // first, so a message never lands in the middle of it.
        sink = std::make_unique<FragmentOutput>(job, options.fragmentBytes, ImageBytes(job),
                                                options.spillFolders, paths,
                                                [messages, &progress](const std::string& line) {
                                                    progress.ClearLine();
                                                    Say(messages, line);
                                                });
    }
    // The just-created list is removed again, so a failed open leaves no empty list.
    if (!sink->Open()) {
        Say(messages, sink->Failure());
        if (badSectors != nullptr) {
            std::fclose(badSectors);
            ::unlink(options.badSectorsPath.c_str());
        }
        return kExitCouldNotGoOn;
    }

    WalkReport report;
    {
        // The handlers live only for the walk and are restored before any reporting.
        InterruptStopsWalk interrupt(job.stopRequested);
        report = WalkStripes(job, *sink, progress);
    }
    progress.Close();
    ReportMemberFaults(messages, report);

    // Lost sectors alone give kExitSectorsLost; a failed list close or a failed walk replaces it
    // below.
    int status = report.sectorsLost > 0 ? kExitSectorsLost : kExitComplete;
    if (badSectors != nullptr) {
        // One "start count" line per lost range, in image sectors.
        for (const SectorRange& range : report.lostRanges) {
            std::fprintf(badSectors, "%llu %llu\n", static_cast<unsigned long long>(range.start),
                         static_cast<unsigned long long>(range.count));
        }
        // Buffered writes can fail only when the stream is closed, so the close is what is
        // checked.
        if (std::fclose(badSectors) != 0) {
            Say(messages, "cannot write " + options.badSectorsPath + ": " +
                              std::system_category().message(errno));
            status = kExitCouldNotGoOn;
        }
    }
    // A stop on request never returns the sectors-lost status, even when the output is intact;
    // Completed goes on to the final sink check.
    switch (report.end) {
    case WalkEnd::OpenFailed:
        Say(messages, report.error);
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
    // Finish may fail to write the last buffered bytes when the output is closed.
    if (sink->Failed()) { // the last bytes could not be written when the output was closed
        SayFailure(messages, *sink);
        return kExitCouldNotGoOn;
    }
    if (!options.quiet) {
        const std::vector<std::string> files = sink->Files();
        // Either the single file name, or "3 files, a.img to a.002".
        const std::string where = files.size() == 1 ? files.front()
                                                    : std::to_string(files.size()) + " files, " +
                                                          files.front() + " to " + files.back();
        // Falls back to the walk's own count when the sink cannot tell.
        const std::int64_t stored = sink->BytesStored().value_or(report.bytesCopied);
        Say(messages, "wrote " + std::to_string(stored) + " bytes (" + HumanBytes(stored) +
                          ") to " + where + "; " + std::to_string(report.sectorsRecovered) +
                          " sectors recovered, " + std::to_string(report.sectorsLost) +
                          " sectors lost");
    }
    return status;
}

// Help and version go to standard output, and a failed flush (closed or full output) turns them
// into kExitCouldNotGoOn.
int LinearizeMain(const std::vector<std::string>& args) {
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
    // Progress is drawn only when not quiet and standard error is a terminal, since it redraws a
    // line in place.
    const bool showProgress = !parsed.options.quiet && ::isatty(STDERR_FILENO);
    return RunLinearize(parsed.options, stderr, showProgress);
}

} // namespace orvane::linearize
