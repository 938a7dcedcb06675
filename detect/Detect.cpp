/*
 * Guesses a RAID's geometry from its member disks. DetectArray measures each member, samples the
 * smallest one's span plus any partition starts, and runs the XOR parity test. It drops one member
 * that does not fit the parity, and adds an XOR member when the parity is incomplete. It then
 * scans for self-locating structures, searches geometries and judges whether the first candidate
 * is decisive. DetectMain parses the command line and prints the report as text or JSON. It exits
 * 0 when found, 4 when undecided, 1 on a bad line and 2 when a member cannot be read.
 */
#include "Detect.h"

#include "AnchorScan.h"
#include "DetectOptions.h"
#include "MemberSize.h"
#include "ParityTest.h"
#include "SampleSet.h"
#include "engine/MemberDevice.h"
#include "ondisk/PartitionTable.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace orvane::detect {

namespace {

// Each passed check counts +1 and each failed one −1, so 9 passed of 10 checked scores 2×9−10 = 8.
int VerifyScore(const Candidate& c) {
    return 2 * c.verifyPassed - c.verifyChecked;
}

// "found" asks for evidence that leaves no second reading. Either most anchors agree, they
// place every slot (the last one follows) and cover more than one row phase of a RAID 5 (or
// the layouts would look alike); or the filesystem's structures read through the geometry
// nearly all check out. And every other candidate that the anchors support almost as well
// fails clearly more of those structures.
bool Decisive(const std::vector<Candidate>& candidates, const ParityTest& parity) {
    if (candidates.empty()) {
        return false;
    }
    // The first candidate is the one judged; every later one is treated as a rival.
    const Candidate& best = candidates[0];
    // The parity test must agree with the level: a complete RAID 5 vanishes under XOR, a
    // complete RAID 6 once its Q is left out, anything else does neither.
    if (parity.informativeSectors >= 256) {
        const bool complete = best.MissingSlot() < 0;
        if ((best.level == 5 && complete) != parity.Complete() ||
            (best.level == 6 && complete) != parity.QRotates()) {
            return false;
        }
    }
    // Example: with 20 usable anchors, 16 agreeing meets the 80 % bar, and a 4-slot candidate
    // needs anchors on at least 3 slots.
    const bool anchored =
        best.anchorsAgreeing >= 8 && best.anchorsAgreeing >= 0.8 * best.anchorsUsable &&
        best.anchoredSlots >= best.Slots() - 1 && (best.level == 0 || best.layoutRows >= 2);
    // At least 8 structures must be checked with 90 % passing (9 of 10 suffices), and at least
    // half the usable anchors must agree.
    const bool verified = best.verifyChecked >= 8 &&
                          best.verifyPassed * 10 >= best.verifyChecked * 9 &&
                          best.anchorsAgreeing >= 0.5 * best.anchorsUsable;
    if (!anchored && !verified) {
        return false;
    }
    const int bestScore = VerifyScore(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& other = candidates[i];
        // Rivals with at most 85 % of the best's agreeing anchors are already set apart by the
        // anchors and are not compared.
        if (other.anchorsAgreeing <= 0.85 * best.anchorsAgreeing) {
            continue;
        }
        // A rival must trail by max(4, a quarter of the best score): with a best score of 20 the
        // margin is 5, so any rival scoring 16 or more makes the result undecided.
        if (VerifyScore(other) > bestScore - std::max(4, bestScore / 4)) {
            return false;
        }
    }
    return true;
}

std::string Percent(double rate) {
    char text[16];
    // A rate of 0.987 gives "98.7 %".
    std::snprintf(text, sizeof text, "%.1f %%", rate * 100);
    return text;
}

void AddNotes(const ParityTest& parity, const AnchorScan& scan, int members, DetectReport& report) {
    // This uses the same 256-sector threshold as Decisive: below it the parity result is not
    // reported as either outcome.
    if (parity.informativeSectors < 256) {
        report.notes.push_back("The members hold almost nothing but zeros in the sampled areas.");
    } else if (parity.Complete()) {
        report.notes.push_back("The XOR of all " + std::to_string(members) +
                               " members vanishes on " + Percent(parity.Rate()) +
                               " of written sectors: a complete parity array (RAID 5).");
    } else {
        report.notes.push_back("The XOR of all members vanishes on only " + Percent(parity.Rate()) +
                               " of written sectors: a RAID 0, or a RAID 5 with one member "
                               "absent.");
    }
    for (const FoundFilesystem& fs : scan.filesystems) {
        report.notes.push_back("Found a " + fs.name + " filesystem of " +
                               std::to_string(fs.volumeSectors) + " sectors.");
    }
    // The map is keyed by kind, giving one note line per kind in the enum's order.
    std::map<Anchor::Kind, int> counts;
    for (const Anchor& a : scan.anchors) {
        ++counts[a.kind];
    }
    for (const auto& [kind, count] : counts) {
        report.notes.push_back(std::to_string(count) + " " + AnchorKindName(kind) + " found.");
    }
    if (scan.anchors.empty()) {
        report.notes.push_back(
            "No structure that carries its own position was found: the members may hold an "
            "encrypted or compressed volume, or a filesystem not known here. Knowing the "
            "level, block size and order from elsewhere would decide it.");
    }
}

// The starts of the partitions the members' tables name (a NAS disk holds the array in a
// partition), each noted once.
std::vector<std::uint64_t> PartitionStarts(const std::vector<std::string>& paths,
                                           std::uint64_t memberSectors, DetectReport& report) {
    std::vector<std::uint64_t> starts;
    for (std::size_t m = 0; m < paths.size(); ++m) {
        MemberDevice device;
        // A member that fails to open adds no partition starts here.
        if (!device.Open(paths[m], static_cast<int>(m)).empty()) {
            continue;
        }
        const auto read = [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
            SpanRead result;
            device.ReadSpan(first, count, out, result);
            // A read counts only when every requested sector came back; a partial read fails the
            // table lookup.
            return result.presentSectors == count;
        };
        const ondisk::PartitionTable table = ondisk::ReadPartitionTable(read, memberSectors);
        for (const ondisk::Partition& p : table.partitions) {
            // Partitions under 2048 sectors are skipped, and a start already found on an earlier
            // member is not added or noted again.
            if (p.sectorCount < 2048 ||
                std::find(starts.begin(), starts.end(), p.firstSector) != starts.end()) {
                continue;
            }
            starts.push_back(p.firstSector);
            report.notes.push_back(
                paths[m] + " holds a " +
                (table.kind == ondisk::PartitionTable::Kind::Gpt ? "GPT" : "MBR") + " partition " +
                std::to_string(p.number) + " from sector " + std::to_string(p.firstSector) + " (" +
                std::to_string(p.sectorCount) + " sectors); its start is sampled too.");
        }
    }
    return starts;
}

} // namespace

std::string DetectArray(const std::vector<std::string>& paths, const SearchLimits& limits,
                        DetectReport& report) {
    // Starting from the largest value lets the first member set it; sampling stays within the
    // smallest member, which every member can hold.
    std::uint64_t smallest = ~std::uint64_t{0};
    for (const std::string& path : paths) {
        const linearize::MemberSize size = linearize::QueryMemberSize(path);
        if (!size.error.empty()) {
            return path + ": " + size.error;
        }
        smallest = std::min<std::uint64_t>(smallest, static_cast<std::uint64_t>(size.sectors));
    }
    SampleSet samples;
    // kReadBudgetBytes caps what is sampled, and the partition starts are added to the planned
    // spans.
    const auto spans =
        SampleSet::PlanSpans(smallest, kReadBudgetBytes, PartitionStarts(paths, smallest, report));
    if (std::string error = samples.Read(paths, spans); !error.empty()) {
        return error;
    }
    int n = static_cast<int>(paths.size());
    ParityTest parity = RunParityTest(samples, n);
    // A disk whose leaving out makes the others a complete parity array is not one of them.
    std::vector<int> given(n);
    for (int m = 0; m < n; ++m) {
        given[m] = m;
    }
    // This needs at least four disks, so three remain after leaving one out, the fewest a parity
    // array takes.
    if (parity.outsiders.size() == 1 && n >= 4) {
        const int outsider = parity.outsiders[0];
        samples.RemoveMember(outsider);
        // given maps the remaining indices back to the caller's: leaving out member 1 of 4 gives
        // given = {0, 2, 3}.
        given.erase(given.begin() + outsider);
        --n;
        const ParityTest rest = RunParityTest(samples, n);
        report.excluded.push_back(
            {paths[outsider],
             "without it the XOR of the other " + std::to_string(n) + " members vanishes on " +
                 Percent(rest.Rate()) +
                 " of written sectors: it is not a member of their parity array."});
        parity = rest;
    }
    // An incomplete parity array, or too little data to tell, gets an XOR member, which the anchor
    // scan then searches too.
    if (!parity.Complete() || parity.informativeSectors < 256) {
        samples.AddXorMember();
    }
    const AnchorScan scan = ScanAnchors(samples);
    report.candidates = SearchGeometry(samples, n, scan, parity, limits);
    // Candidate orders index the members left after any removal; given maps them back to positions
    // in paths, and a negative entry stays unchanged.
    for (Candidate& c : report.candidates) {
        for (int& m : c.order) {
            m = m >= 0 ? given[m] : m;
        }
    }
    report.found = Decisive(report.candidates, parity);
    AddNotes(parity, scan, n, report);
    report.bytesRead = samples.BytesRead();
    // This is per member: the sampled sector count times 512 bytes.
    report.bytesReadPerMember = samples.SampledSectors() * 512;
    return {};
}

int DetectMain(const std::vector<std::string>& args) {
    const ParsedDetectLine parsed = ParseDetectLine(args);
    if (parsed.action == ParsedDetectLine::Action::Help) {
        std::fputs(DetectUsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.action == ParsedDetectLine::Action::Error) {
        std::fprintf(stderr, "raid-detect: %s\n%s", parsed.error.c_str(),
                     DetectUsageText().c_str());
        return 1;
    }
    const DetectOptions& options = parsed.options;
    SearchLimits limits;
    limits.level = options.level;
    limits.membersExpected = options.membersExpected;
    DetectReport report;
    // A member that cannot be measured or read gives exit 2 and prints no report.
    if (std::string error = DetectArray(options.members, limits, report); !error.empty()) {
        std::fprintf(stderr, "raid-detect: cannot read %s\n", error.c_str());
        return 2;
    }
    const std::string text =
        options.json ? ReportJson(report, options.members) : ReportText(report, options.members);
    std::fputs(text.c_str(), stdout);
    // Exit 4 means the report was printed but no candidate was decisive.
    return report.found ? 0 : 4;
}

} // namespace orvane::detect
