#include "orvane/assemble/RetryPass.h"

#include "orvane/assemble/ArrayReader.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;

// Image sectors asked of the array reader at once where the reads go well. A read that runs
// into a bad area goes through the rest of it one block at a time, each failed block taking
// the disk's full retry time, and the member's time is looked at only between reads: so
// small that one read cannot overrun the time by much, large enough for a readable range.
constexpr std::uint64_t kRetrySectors = 128;
// After a failed read, the next read asks only this many (4 KiB, the unit a disk most often
// fails in whole): in a bad area every failed sector costs the disk's full retry time.
constexpr std::uint64_t kProbeSectors = 8;
// The sectors skipped after the first failed read of a row of failures, doubled with each
// further failure up to the cap; the skipped ones are read once the rest was gone through.
constexpr std::uint64_t kFirstSkipSectors = 16;
constexpr std::uint64_t kMaxSkipSectors = 8192; // 4 MiB

void AddRange(std::vector<SectorRange>& ranges, std::uint64_t start, std::uint64_t count) {
    if (count == 0) {
        return;
    }
    if (!ranges.empty() && ranges.back().start + ranges.back().count == start) {
        ranges.back().count += count;
    } else {
        ranges.push_back(SectorRange{start, count});
    }
}

// Ascending and merged: the skipped ranges come back in later sweeps, out of order.
std::vector<SectorRange> Normalized(std::vector<SectorRange> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const SectorRange& a, const SectorRange& b) { return a.start < b.start; });
    std::vector<SectorRange> merged;
    for (const SectorRange& range : ranges) {
        if (!merged.empty() && merged.back().start + merged.back().count >= range.start) {
            const std::uint64_t end =
                std::max(merged.back().start + merged.back().count, range.start + range.count);
            merged.back().count = end - merged.back().start;
        } else if (range.count > 0) {
            merged.push_back(range);
        }
    }
    return merged;
}

// Per member and ascending, runs that touch joined: the pass finds a bad area in many
// small reads and out of order, and each run is told to the user.
std::vector<MemberFault> MergedFaults(std::vector<MemberFault> faults) {
    std::stable_sort(faults.begin(), faults.end(), [](const MemberFault& a, const MemberFault& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.firstSector < b.firstSector;
    });
    std::vector<MemberFault> merged;
    for (MemberFault& fault : faults) {
        if (!merged.empty() && merged.back().slot == fault.slot &&
            merged.back().reason == fault.reason &&
            merged.back().firstSector + merged.back().sectorCount >= fault.firstSector) {
            merged.back().sectorCount =
                std::max(merged.back().firstSector + merged.back().sectorCount,
                         fault.firstSector + fault.sectorCount) -
                merged.back().firstSector;
        } else {
            merged.push_back(std::move(fault));
        }
    }
    return merged;
}

bool Stopped(const ArrangementJob& job) {
    return job.stopRequested.load(std::memory_order_relaxed) != 0;
}

} // namespace

std::string RetryEndNote(const RetryOutcome& outcome) {
    if (outcome.stopped) {
        return " (stopped on request)";
    }
    if (outcome.outOfTime.empty()) {
        return {};
    }
    std::string members;
    for (std::size_t i = 0; i < outcome.outOfTime.size(); ++i) {
        members += (i == 0                              ? ""
                    : i + 1 == outcome.outOfTime.size() ? " and "
                                                        : ", ") +
                   std::to_string(outcome.outOfTime[i] + 1);
    }
    return std::string(" (retry time of member") + (outcome.outOfTime.size() > 1 ? "s " : " ") +
           members + " ran out)";
}

RetryOutcome RetryLostSectors(ArrangementJob& job, WalkReport& report, int passes,
                              ImagePatch& image, const MemberSet* members) {
    RetryOutcome outcome;
    if (passes <= 0 || report.lostRanges.empty() ||
        job.retryTimePerMember <= std::chrono::milliseconds::zero()) {
        return outcome;
    }
    const ArrayGeometry geometry = job.Geometry();
    MemberSet opened;
    if (members == nullptr) {
        if (!opened.Open(job, geometry).empty()) {
            return outcome; // a member that cannot be opened now: the lost stay lost
        }
        members = &opened;
    }
    std::vector<const MemberDevice*> slots = members->Slots();
    for (const GoneMember& gone : report.goneMembers) {
        slots[static_cast<std::size_t>(gone.slot)] = nullptr;
    }
    auto reader = std::make_unique<ArrayReader>(geometry, slots);
    std::vector<Clock::duration> spent(slots.size(), Clock::duration::zero());
    std::vector<std::byte> buffer(kRetrySectors * kSectorBytes);

    // The time of a read that met faults counts against each member that failed in it; a
    // member whose time is spent is read no more (its slot is left empty, as a gone one's).
    const auto charge = [&](Clock::duration elapsed, const std::vector<MemberFault>& met) {
        bool spentNow = false;
        for (std::size_t slot = 0; slot < slots.size(); ++slot) {
            const bool failed = std::any_of(met.begin(), met.end(), [&](const MemberFault& f) {
                return f.slot == static_cast<int>(slot);
            });
            if (!failed || slots[slot] == nullptr) {
                continue;
            }
            spent[slot] += elapsed;
            if (spent[slot] >= job.retryTimePerMember) {
                slots[slot] = nullptr;
                outcome.outOfTime.push_back(static_cast<int>(slot));
                spentNow = true;
            }
        }
        if (spentNow) {
            std::sort(outcome.outOfTime.begin(), outcome.outOfTime.end());
            reader = std::make_unique<ArrayReader>(geometry, slots);
        }
    };

    std::vector<MemberFault> faults; // as the last pass found them, sector-exact
    for (int pass = 0; pass < passes && !report.lostRanges.empty(); ++pass) {
        ++outcome.passes;
        faults.clear();
        std::vector<SectorRange> stillLost;
        std::vector<SectorRange> pending = report.lostRanges;
        while (!pending.empty()) {
            std::vector<SectorRange> skipped; // gone through after this sweep
            // The lost ranges of a sweep are taken as one run of sectors: a bad area of one
            // member lies in many image ranges (one per stripe block), and the skip goes on
            // across them. A sweep most likely begins on failing sectors: a small read first.
            std::uint64_t piece = kProbeSectors;
            std::uint64_t skip = kFirstSkipSectors;
            std::uint64_t toSkip = 0;
            for (const SectorRange& range : pending) {
                const std::uint64_t end = range.start + range.count;
                for (std::uint64_t s = range.start; s < end;) {
                    if (outcome.stopped || outcome.patchFailed || Stopped(job)) {
                        outcome.stopped = !outcome.patchFailed;
                        AddRange(stillLost, s, end - s);
                        break;
                    }
                    if (toSkip > 0) {
                        const std::uint64_t jump = std::min(toSkip, end - s);
                        AddRange(skipped, s, jump);
                        s += jump;
                        toSkip -= jump;
                        continue;
                    }
                    const std::uint64_t count = std::min(piece, end - s);
                    const Clock::time_point began = Clock::now();
                    const ArrayRead read = reader->Read(s, count, buffer.data());
                    const Clock::duration elapsed = Clock::now() - began;
                    faults.insert(faults.end(), read.memberFaults.begin(), read.memberFaults.end());
                    // The sectors between the lost ones that came back go into their place.
                    std::uint64_t at = s;
                    const auto place = [&](std::uint64_t upTo) {
                        if (upTo > at && !outcome.patchFailed) {
                            if (image.WriteAt(at * kSectorBytes,
                                              buffer.data() + (at - s) * kSectorBytes,
                                              (upTo - at) * kSectorBytes)) {
                                outcome.sectorsRecovered += upTo - at;
                            } else {
                                outcome.patchFailed = true;
                                AddRange(stillLost, at, upTo - at);
                            }
                        } else if (upTo > at) {
                            AddRange(stillLost, at, upTo - at);
                        }
                    };
                    for (const SectorRange& lost : read.lost) {
                        place(lost.start);
                        AddRange(stillLost, lost.start, lost.count);
                        at = lost.start + lost.count;
                    }
                    place(s + count);
                    s += count;
                    if (read.lost.empty()) {
                        piece = std::min(piece * 2, kRetrySectors);
                        skip = kFirstSkipSectors;
                        continue;
                    }
                    charge(elapsed, read.memberFaults);
                    piece = kProbeSectors;
                    toSkip = skip;
                    skip = std::min(skip * 2, kMaxSkipSectors);
                }
            }
            pending = std::move(skipped);
        }
        report.lostRanges = Normalized(std::move(stillLost));
        if (outcome.stopped || outcome.patchFailed) {
            break;
        }
    }
    outcome.memberFaults = MergedFaults(std::move(faults));
    std::uint64_t lost = 0;
    for (const SectorRange& range : report.lostRanges) {
        lost += range.count;
    }
    report.sectorsLost = lost;
    report.sectorsRecovered += outcome.sectorsRecovered;
    return outcome;
}

} // namespace orvane
