/*
 * Rereads the sectors a walk reported lost, through an ArrayReader over the members still present,
 * and writes each sector that now reads into the image. Each pass rebuilds report.lostRanges from
 * what stays lost. Passes end early when nothing is lost, when a stop is requested, or when the
 * image refuses a write.
 */
#include "RetryPass.h"

#include "ArrayReader.h"

#include <algorithm>
#include <vector>

namespace orvane {

namespace {

// Image sectors asked of the array reader at once.
constexpr std::uint64_t kRetrySectors = 2048;

void AddRange(std::vector<SectorRange>& ranges, std::uint64_t start, std::uint64_t count) {
    if (count == 0) {
        return;
    }
    // Joins a range that starts where the last one ends, so chunked rereads do not split a lost
    // run.
    if (!ranges.empty() && ranges.back().start + ranges.back().count == start) {
        ranges.back().count += count;
    } else {
        ranges.push_back(SectorRange{start, count});
    }
}

bool Stopped(const ArrangementJob& job) {
    return job.stopRequested.load(std::memory_order_relaxed) != 0;
}

} // namespace

RetryOutcome RetryLostSectors(ArrangementJob& job, WalkReport& report, int passes,
                              ImagePatch& image, const MemberSet* members) {
    RetryOutcome outcome;
    if (passes <= 0 || report.lostRanges.empty()) {
        return outcome;
    }
    const ArrayGeometry geometry = job.Geometry();
    MemberSet opened;
    if (members == nullptr) {
        if (!opened.Open(job, geometry).empty()) {
            // This outcome has zero passes and leaves the report unchanged.
            return outcome; // a member that cannot be opened now: the lost stay lost
        }
        members = &opened;
    }
    std::vector<const MemberDevice*> slots = members->Slots();
    for (const GoneMember& gone : report.goneMembers) {
        // Members the walk found gone are read as absent.
        slots[static_cast<std::size_t>(gone.slot)] = nullptr;
    }
    ArrayReader reader(geometry, slots);
    std::vector<std::byte> buffer(kRetrySectors * kSectorBytes);

    std::vector<MemberFault> faults; // as the last pass found them, sector-exact
    for (int pass = 0; pass < passes && !report.lostRanges.empty(); ++pass) {
        ++outcome.passes;
        // Only the last pass's faults are returned.
        faults.clear();
        std::vector<SectorRange> stillLost;
        for (const SectorRange& range : report.lostRanges) {
            for (std::uint64_t s = range.start; s < range.start + range.count;) {
                const std::uint64_t count = std::min(kRetrySectors, range.start + range.count - s);
                // Once stopped or failed, the rest of this range is kept lost. Every later range
                // meets this check at once, so no lost sector is dropped. A patch failure is not
                // reported as a stop.
                if (outcome.stopped || outcome.patchFailed || Stopped(job)) {
                    outcome.stopped = !outcome.patchFailed;
                    AddRange(stillLost, s, range.start + range.count - s);
                    break;
                }
                const ArrayRead read = reader.Read(s, count, buffer.data());
                faults.insert(faults.end(), read.memberFaults.begin(), read.memberFaults.end());
                // The sectors between the lost ones that came back go into their place.
                std::uint64_t at = s;
                // After a failed write, later good sectors are also kept lost instead of written.
                const auto place = [&](std::uint64_t end) {
                    if (end > at && !outcome.patchFailed) {
                        if (image.WriteAt(at * kSectorBytes,
                                          buffer.data() + (at - s) * kSectorBytes,
                                          (end - at) * kSectorBytes)) {
                            outcome.sectorsRecovered += end - at;
                        } else {
                            outcome.patchFailed = true;
                            AddRange(stillLost, at, end - at);
                        }
                    } else if (end > at) {
                        AddRange(stillLost, at, end - at);
                    }
                };
                // Example: s 1000, count 2048, lost {1100, 10}. Sectors 1000 to 1099 are written,
                // 1100 to 1109 stay lost, and place(3048) then writes 1110 to 3047.
                for (const SectorRange& lost : read.lost) {
                    place(lost.start);
                    AddRange(stillLost, lost.start, lost.count);
                    at = lost.start + lost.count;
                }
                place(s + count);
                s += count;
            }
        }
        report.lostRanges = std::move(stillLost);
        if (outcome.stopped || outcome.patchFailed) {
            break;
        }
    }
    outcome.memberFaults = std::move(faults);
    std::uint64_t lost = 0;
    for (const SectorRange& range : report.lostRanges) {
        lost += range.count;
    }
    // sectorsLost is recounted from what is left; sectorsRecovered adds this call's gains to the
    // walk's.
    report.sectorsLost = lost;
    report.sectorsRecovered += outcome.sectorsRecovered;
    return outcome;
}

} // namespace orvane
