#include "Detect.h"

#include "AnchorScan.h"
#include "DetectOptions.h"
#include "MemberSize.h"
#include "ParityTest.h"
#include "SampleSet.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace orvane::detect {

namespace {

// "found" asks for evidence that leaves no second reading: most anchors agree, they place
// every slot (the last one follows), they cover more than one row phase of a RAID 5 (or the
// layouts would look alike), and no other candidate comes close.
bool Decisive(const std::vector<Candidate>& candidates, const ParityTest& parity) {
    if (candidates.empty()) {
        return false;
    }
    const Candidate& best = candidates[0];
    if (best.anchorsAgreeing < 8 || best.anchorsAgreeing < 0.8 * best.anchorsUsable ||
        best.anchoredSlots < best.Slots() - 1) {
        return false;
    }
    if (best.level == 5 && best.layoutRows < 2) {
        return false;
    }
    const bool completeParity = best.level == 5 && best.MissingSlot() < 0;
    if (completeParity != parity.Complete() && parity.informativeSectors >= 256) {
        return false;
    }
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].anchorsAgreeing > 0.85 * best.anchorsAgreeing) {
            return false;
        }
    }
    return true;
}

std::string Percent(double rate) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f %%", rate * 100);
    return text;
}

void AddNotes(const ParityTest& parity, const AnchorScan& scan, int members, DetectReport& report) {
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

} // namespace

std::string DetectArray(const std::vector<std::string>& paths, const SearchLimits& limits,
                        DetectReport& report) {
    std::uint64_t smallest = ~std::uint64_t{0};
    for (const std::string& path : paths) {
        const linearize::MemberSize size = linearize::QueryMemberSize(path);
        if (!size.error.empty()) {
            return path + ": " + size.error;
        }
        smallest = std::min<std::uint64_t>(smallest, static_cast<std::uint64_t>(size.sectors));
    }
    SampleSet samples;
    const auto spans = SampleSet::PlanSpans(smallest, kReadBudgetBytes);
    if (std::string error = samples.Read(paths, spans); !error.empty()) {
        return error;
    }
    const int n = static_cast<int>(paths.size());
    const ParityTest parity = RunParityTest(samples, n);
    if (!parity.Complete() || parity.informativeSectors < 256) {
        samples.AddXorMember();
    }
    const AnchorScan scan = ScanAnchors(samples);
    report.candidates = SearchGeometry(samples, n, scan, parity, limits);
    report.found = Decisive(report.candidates, parity);
    AddNotes(parity, scan, n, report);
    report.bytesRead = samples.BytesRead();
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
    if (std::string error = DetectArray(options.members, limits, report); !error.empty()) {
        std::fprintf(stderr, "raid-detect: cannot read %s\n", error.c_str());
        return 2;
    }
    const std::string text =
        options.json ? ReportJson(report, options.members) : ReportText(report, options.members);
    std::fputs(text.c_str(), stdout);
    return report.found ? 0 : 4;
}

} // namespace orvane::detect
