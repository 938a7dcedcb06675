#include "orvane/detect/Detect.h"

#include "orvane/cli/MemberSize.h"
#include "orvane/detect/AnchorScan.h"
#include "orvane/detect/DetectOptions.h"
#include "orvane/detect/MdEvidence.h"
#include "orvane/detect/ParityTest.h"
#include "orvane/detect/RebuiltHeaders.h"
#include "orvane/detect/SampleSet.h"
#include "orvane/detect/Verification.h"
#include "orvane/detect/VolumeView.h"
#include "orvane/io/MemberDevice.h"
#include "orvane/ondisk/PartitionTable.h"
#include "orvane/posix/ShownText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace orvane::detect {

namespace {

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
    const bool anchored =
        best.anchorsAgreeing >= 8 && best.anchorsAgreeing >= 0.8 * best.anchorsUsable &&
        best.anchoredSlots >= best.Slots() - 1 && (best.level == 0 || best.layoutRows >= 2);
    // Members placed by following the filesystem's links count only where the links reached
    // all but one slot: the rest were put in some order nothing checked.
    const bool verified = best.verifyChecked >= 8 &&
                          best.verifyPassed * 10 >= best.verifyChecked * 9 &&
                          best.anchorsAgreeing >= 0.5 * best.anchorsUsable &&
                          (best.linkedSlots == 0 ||
                           std::max(best.linkedSlots, best.anchoredSlots) >= best.Slots() - 1);
    if (!anchored && !verified) {
        return false;
    }
    const int bestScore = VerifyScore(best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Candidate& other = candidates[i];
        if (other.anchorsAgreeing <= 0.85 * best.anchorsAgreeing) {
            continue;
        }
        if (VerifyScore(other) > bestScore - std::max(4, bestScore / 4)) {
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
                               " of written sectors: a complete single-parity array (RAID 4 or "
                               "5), or copies in pairs (RAID 1 or 10).");
        if (parity.Mixed()) {
            report.notes.push_back("Yet it does not vanish in " +
                                   std::to_string(parity.plainWindowsAfterParity) +
                                   " of the 1 MiB windows read after the first where it does: what "
                                   "vanishes may lie before the array's data, so arrays "
                                   "without parity are weighed too.");
        }
    } else {
        report.notes.push_back("The XOR of all members vanishes on only " + Percent(parity.Rate()) +
                               " of written sectors: no complete single-parity array (a RAID 0, "
                               "6 or 10, a span, or a RAID 4 or 5 with one member absent).");
        if (parity.QRotates()) {
            report.notes.push_back(
                "Leaving out one member, a different one from row to row, makes the rest XOR "
                "to zero: a complete RAID 6, that member each row's Q.");
        }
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

// The starts of the partitions the members' tables name (a NAS disk holds the array in a
// partition), each noted once.
std::vector<std::uint64_t> PartitionStarts(const std::vector<std::string>& paths,
                                           std::uint64_t memberSectors, DetectReport& report) {
    std::vector<std::uint64_t> starts;
    for (std::size_t m = 0; m < paths.size(); ++m) {
        MemberDevice device;
        if (!device.Open(paths[m], static_cast<int>(m)).empty()) {
            continue;
        }
        const auto read = [&](std::uint64_t first, std::uint32_t count, std::byte* out) {
            SpanRead result;
            device.ReadSpan(first, count, out, result);
            return result.presentSectors == count;
        };
        const ondisk::PartitionTable table = ondisk::ReadPartitionTable(read, memberSectors);
        for (const ondisk::Partition& p : table.partitions) {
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

// Groups of members equal to one another (each group in member order), when every member
// has a copy but for at most one whose copy is absent; otherwise none.
std::vector<std::vector<int>> MirrorGroups(const ParityTest& parity, int n) {
    std::vector<int> root(n);
    for (int m = 0; m < n; ++m) {
        root[m] = m;
    }
    auto find = [&](int m) {
        while (root[m] != m) {
            m = root[m];
        }
        return m;
    };
    for (const auto& [a, b] : parity.equalPairs) {
        root[find(b)] = find(a);
    }
    std::map<int, std::vector<int>> byRoot;
    for (int m = 0; m < n; ++m) {
        byRoot[find(m)].push_back(m);
    }
    std::vector<std::vector<int>> groups;
    int singles = 0;
    for (auto& [r, group] : byRoot) {
        singles += group.size() == 1 ? 1 : 0;
        groups.push_back(group);
    }
    const bool allEqual = groups.size() == 1 && n >= 2;
    bool pairs = groups.size() >= 2 && singles <= 1 && singles < static_cast<int>(groups.size());
    for (const auto& group : groups) {
        pairs = pairs && group.size() <= 2;
    }
    return allEqual || pairs ? groups : std::vector<std::vector<int>>{};
}

// RAID 1: every member a copy; the data start is where the structures say the volume begins.
Candidate MirrorCandidate(const AnchorScan& scan, const std::vector<int>& group) {
    // Each structure's claim counts once (journal copies of inode blocks claim the same place
    // from elsewhere), and holds at a data start when one of its copies fits it.
    std::map<std::uint64_t, std::set<std::uint64_t>> startsOfClaim;
    for (const Anchor& a : scan.anchors) {
        for (int p = 0; p < a.places && a.member == group[0]; ++p) {
            if (a.memberSector >= a.volumeSector[p]) {
                startsOfClaim[a.volumeSector[0]].insert(a.memberSector - a.volumeSector[p]);
            }
        }
    }
    std::map<std::uint64_t, int> votes;
    for (const auto& [claim, starts] : startsOfClaim) {
        for (std::uint64_t start : starts) {
            ++votes[start];
        }
    }
    Candidate c;
    c.level = 1;
    c.order = group;
    int best = 0;
    for (const auto& [start, count] : votes) {
        if (count > best) {
            best = count;
            c.dataStart = start;
        }
    }
    c.anchorsAgreeing = best;
    c.anchorsUsable = static_cast<double>(startsOfClaim.size());
    c.anchoredSlots = c.Slots();
    c.confidence = c.anchorsUsable > 0 ? c.anchorsAgreeing / c.anchorsUsable : 0;
    c.evidence.push_back("All " + std::to_string(c.Slots()) +
                         " members hold the same data: copies of one volume (RAID 1).");
    c.evidence.push_back(std::to_string(best) + " of " + std::to_string(startsOfClaim.size()) +
                         " self-locating structures put the volume's start at sector " +
                         std::to_string(c.dataStart) + ".");
    return c;
}

// A RAID 0 candidate over one member of each pair becomes the RAID 10 it stands for: each
// member followed by its copy (or "missing").
void ToNearCopies(Candidate& c, const std::vector<int>& representatives,
                  const std::vector<int>& copyOf) {
    std::vector<int> order;
    for (int m : c.order) {
        order.push_back(m);
        int copy = -1;
        for (std::size_t i = 0; i < representatives.size(); ++i) {
            copy = representatives[i] == m ? copyOf[i] : copy;
        }
        order.push_back(copy);
    }
    c.level = 10;
    c.order = order;
    c.evidence.insert(c.evidence.begin(),
                      "Members come in pairs that hold the same data: RAID 10 with two copies "
                      "of each block side by side (near copies).");
}

// Where the md candidate puts a member sector in the volume: false where the sector lies
// before the data, in a P or Q block, or the level keeps copies the mapping below does not
// place (RAID 10, spans).
bool VolumeSectorOf(const Candidate& c, const ArrayMapping& mapping, int member,
                    std::uint64_t memberSector, std::uint64_t& volumeSector) {
    const auto slot = std::find(c.order.begin(), c.order.end(), member) - c.order.begin();
    if (slot == c.Slots() || memberSector < c.DataStartOf(static_cast<int>(slot))) {
        return false;
    }
    const std::uint64_t inArea = memberSector - c.DataStartOf(static_cast<int>(slot));
    if (c.level == 1) {
        volumeSector = inArea;
        return true;
    }
    if (c.level != 0 && c.level != 4 && c.level != 5 && c.level != 6) {
        return false;
    }
    const std::uint64_t row = inArea / c.blockSectors;
    const RowPlan plan = mapping.Plan(row);
    for (int d = 0; d < plan.dataCount; ++d) {
        if (plan.DataMember(d) == slot) {
            volumeSector =
                (row * static_cast<std::uint64_t>(plan.dataCount) + static_cast<std::uint64_t>(d)) *
                    c.blockSectors +
                inArea % c.blockSectors;
            return true;
        }
    }
    return false;
}

// The md candidate earns "found" when its superblocks agree with one another and the data
// bears them out: the self-locating structures land where the geometry puts them, or the
// filesystem's structures read through it check out, and neither contradicts it. Members
// with nothing to check (an encrypted volume, a filesystem not known here) leave the
// superblocks leading, undetermined: superblocks alone may be left from an array the disks
// once formed, or made up. Superblocks the data contradicts lead, undetermined, too.
bool EarnMdCandidate(const MdEvidence& md, const SampleSet& samples, int members, Candidate& c) {
    const AnchorScan scan = ScanAnchors(samples);
    const ArrayMapping mapping = c.Mapping();
    int usable = 0;
    int agreeing = 0;
    for (const Anchor& a : scan.anchors) {
        std::uint64_t at = 0;
        if (!VolumeSectorOf(c, mapping, a.member, a.memberSector, at)) {
            continue;
        }
        ++usable;
        agreeing += at == a.volumeSector[0] || (a.places > 1 && at == a.volumeSector[1]) ? 1 : 0;
    }
    c.anchorsUsable = usable;
    c.anchorsAgreeing = agreeing;
    if (c.level == 0 || c.level == 4 || c.level == 5 || c.level == 6) {
        const VolumeView view(samples, members, c);
        const Verification v = VerifyThrough(view, scan.headers);
        c.verifyChecked = v.checked;
        c.verifyPassed = v.passed;
    }
    if (usable > 0) {
        c.evidence.push_back(std::to_string(agreeing) + " of " + std::to_string(usable) +
                             " self-locating structures land where this geometry puts them.");
    }
    if (c.verifyChecked > 0) {
        c.evidence.push_back(std::to_string(c.verifyPassed) + " of " +
                             std::to_string(c.verifyChecked) +
                             " filesystem structures read through this geometry check out.");
    }
    const bool anchored = usable >= 8 && agreeing * 10 >= usable * 8;
    const bool verified = c.verifyChecked >= 8 && c.verifyPassed * 10 >= c.verifyChecked * 9;
    const bool contradicted = (usable >= 4 && agreeing * 2 < usable) ||
                              (c.verifyChecked > 0 && c.verifyPassed * 10 < c.verifyChecked * 9);
    const bool nothingToCheck = usable < 4 && c.verifyChecked == 0;
    if (nothingToCheck) {
        c.evidence.push_back("Nothing on the members could confirm the metadata: the "
                             "superblocks alone speak for it, which is not enough to call it "
                             "found.");
    }
    if (contradicted) {
        c.evidence.push_back("The data does not bear the superblocks out: they may be left "
                             "from an array the disks once formed.");
    }
    if (!md.consistent) {
        c.evidence.push_back("The superblocks do not all agree: see the members left out.");
    }
    const bool earned = md.consistent && !contradicted && (anchored || verified);
    c.confidence = earned ? 0.99 : md.consistent && nothingToCheck ? 0.6 : 0.3;
    return earned;
}

// A member with hardly a sector of zeros where every other one has many: a disk of random
// bytes (a wiped or encrypted disk) among members of a filesystem with free space.
int NoiseMember(const SampleSet& samples, int n) {
    if (n < 3) {
        return -1;
    }
    std::vector<std::uint64_t> zeros(static_cast<std::size_t>(n), 0);
    static const std::byte kZero[512] = {};
    for (int m = 0; m < n; ++m) {
        for (std::size_t s = 0; s < samples.Spans().size(); ++s) {
            const SampleBuffer& bytes = samples.SpanBytes(m, s);
            for (std::size_t at = 0; at + 512 <= bytes.size(); at += 512) {
                zeros[static_cast<std::size_t>(m)] +=
                    std::memcmp(bytes.data() + at, kZero, 512) == 0 ? 1 : 0;
            }
        }
    }
    const std::uint64_t sampled = samples.SampledSectors();
    int noise = -1;
    for (int m = 0; m < n; ++m) {
        if (zeros[static_cast<std::size_t>(m)] * 1000 < sampled) {
            if (noise >= 0) {
                return -1;
            }
            noise = m;
        } else if (zeros[static_cast<std::size_t>(m)] * 50 < sampled) {
            return -1;
        }
    }
    return noise;
}

// Sectors of volume a candidate's members hold (the smallest member's data area, whole rows).
std::uint64_t Capacity(const Candidate& c, std::uint64_t memberSectors) {
    const int slots = c.Slots();
    const int data = c.level == 0    ? slots
                     : c.level == 6  ? slots - 2
                     : c.level == 1  ? 1
                     : c.level == 10 ? slots / 2
                                     : slots - 1;
    if (memberSectors <= c.dataStart || c.blockSectors == 0 || data <= 0) {
        return 0;
    }
    const std::uint64_t rows = (memberSectors - c.dataStart) / c.blockSectors;
    return rows * c.blockSectors * static_cast<std::uint64_t>(data);
}

// Whether the best reading without the stranger beats the best with it. One more thing
// assumed, so it must explain clearly more of the structures; or as many, while every slot is
// placed by them where the reading with the stranger leaves some slot to nothing, reading
// through it checks out as well, and its fewer members hold the whole filesystem (a member of
// the array left out would leave the rest too small for it).
bool StrangerLeftOut(const Candidate& without, const Candidate& with, const AnchorScan& scan,
                     std::uint64_t memberSectors) {
    if (without.anchorsAgreeing >= with.anchorsAgreeing * 1.05 + 2) {
        return true;
    }
    std::uint64_t filesystem = 0;
    for (const FoundFilesystem& fs : scan.filesystems) {
        filesystem = std::max(filesystem, fs.volumeSectors);
    }
    auto present = [](const Candidate& c) {
        return c.Slots() - static_cast<int>(std::count(c.order.begin(), c.order.end(), -1));
    };
    // Fewer members present: fewer slots, or as many with one more absent (a RAID 6 with two
    // absent against one with one absent and the stranger in its place).
    const bool fewerHoldIt = present(without) < present(with) && filesystem > 0 &&
                             Capacity(without, memberSectors) >= filesystem;
    if (!fewerHoldIt) {
        return false;
    }
    // Few structures locate themselves (exFAT): the filesystem's links read through each
    // reading decide, by a clear margin.
    const int verifiedWithout = VerifyScore(without);
    const int verifiedWith = VerifyScore(with);
    if (verifiedWithout >= 8 && verifiedWithout >= verifiedWith + std::max(4, verifiedWith / 4) &&
        without.anchorsAgreeing >= with.anchorsAgreeing) {
        return true;
    }
    return without.anchorsAgreeing >= 0.97 * with.anchorsAgreeing && without.anchorsAgreeing >= 8 &&
           without.anchoredSlots >= present(without) && with.anchoredSlots < present(with) &&
           verifiedWithout >= verifiedWith;
}

// The filesystem an anchor kind belongs to.
int FamilyOf(Anchor::Kind kind) {
    switch (kind) {
    case Anchor::Kind::ExtSuperblock:
    case Anchor::Kind::ExtInode:
    case Anchor::Kind::ExtDirectory:
        return 0;
    case Anchor::Kind::NtfsBoot:
    case Anchor::Kind::NtfsRecord:
        return 1;
    case Anchor::Kind::FatBoot:
    case Anchor::Kind::FatTable:
    case Anchor::Kind::FatDirectory:
        return 2;
    case Anchor::Kind::ExfatBoot:
    case Anchor::Kind::ExfatTable:
        return 3;
    case Anchor::Kind::XfsSuperblock:
    case Anchor::Kind::XfsHeader:
    case Anchor::Kind::XfsBlock:
    case Anchor::Kind::XfsInode:
        return 4;
    case Anchor::Kind::BtrfsSuperblock:
    case Anchor::Kind::BtrfsNode:
        return 5;
    }
    return 6;
}

// A disk that is no member of a RAID 0, or of a parity array with a member absent, is not
// told by the XOR: it shows as the one member that holds none of the self-locating
// structures of the filesystem most of them belong to (it may hold another filesystem's)
// while the others hold many.
int UnanchoredMember(const AnchorScan& scan, int n) {
    if (n < 3) {
        return -1;
    }
    // The family most members hold, by member count first: a foreign disk full of another
    // filesystem's inodes must not outvote the array.
    std::map<int, std::pair<std::set<int>, int>> families;
    for (const Anchor& a : scan.anchors) {
        if (a.member < n) {
            auto& [holders, count] = families[FamilyOf(a.kind)];
            holders.insert(a.member);
            ++count;
        }
    }
    int family = -1;
    std::pair<std::size_t, int> most{0, 0};
    for (const auto& [f, seen] : families) {
        const std::pair<std::size_t, int> weight{seen.first.size(), seen.second};
        if (weight > most) {
            family = f;
            most = weight;
        }
    }
    std::vector<int> count(static_cast<std::size_t>(n), 0);
    for (const Anchor& a : scan.anchors) {
        if (a.member < n && FamilyOf(a.kind) == family) {
            ++count[static_cast<std::size_t>(a.member)];
        }
    }
    std::vector<int> sorted = count;
    std::sort(sorted.begin(), sorted.end());
    const int median = sorted[static_cast<std::size_t>(n / 2)];
    int weak = -1;
    int weakCount = 0;
    for (int m = 0; m < n; ++m) {
        if (count[static_cast<std::size_t>(m)] * 8 < median) {
            weak = m;
            ++weakCount;
        }
    }
    return median >= 8 && weakCount == 1 ? weak : -1;
}

// A disk that holds a filesystem of its own, whole: nearly all its structures lie at one
// distance from where they say they belong, over far more than any block of an array, which
// no member of a striped array shows (its structures change distance block by block). Its
// structures must not speak for any reading of the array, even where its filesystem is of
// the array's kind. Where more than one member shows it, the members are a span, or copies:
// none is left out. Returns the member and its distance.
std::optional<std::pair<int, std::uint64_t>> WholeFilesystemMember(const AnchorScan& scan, int n) {
    constexpr std::uint64_t kWideSectors = 8192; // twice the largest block searched
    if (n < 3) {
        return std::nullopt;
    }
    struct Reach {
        int count = 0;
        std::uint64_t first = ~std::uint64_t{0};
        std::uint64_t last = 0;
    };
    // Distances run both ways: a later piece of a span lies before where it belongs.
    std::vector<std::map<std::int64_t, Reach>> byDistance(static_cast<std::size_t>(n));
    std::vector<int> total(static_cast<std::size_t>(n), 0);
    for (const Anchor& a : scan.anchors) {
        if (a.member >= n) {
            continue;
        }
        ++total[static_cast<std::size_t>(a.member)];
        const std::uint64_t v = a.volumeSector[0];
        Reach& r = byDistance[static_cast<std::size_t>(a.member)]
                             [static_cast<std::int64_t>(a.memberSector - v)];
        ++r.count;
        r.first = std::min(r.first, v);
        r.last = std::max(r.last, v);
    }
    int member = -1;
    std::int64_t distance = 0;
    int wholes = 0;
    int rest = 0;
    for (int m = 0; m < n; ++m) {
        const int count = total[static_cast<std::size_t>(m)];
        rest += count;
        for (const auto& [d, r] : byDistance[static_cast<std::size_t>(m)]) {
            if (r.count >= 16 && r.count * 10 >= count * 9 && r.last - r.first >= kWideSectors) {
                member = m;
                distance = d;
                ++wholes;
                break;
            }
        }
    }
    // The rest must hold some structure of the array's filesystem to read it by.
    rest -= member >= 0 ? total[static_cast<std::size_t>(member)] : 0;
    if (wholes != 1 || distance < 0 || rest == 0) {
        return std::nullopt;
    }
    return std::pair{member, static_cast<std::uint64_t>(distance)};
}

} // namespace

std::string DetectArray(const std::vector<std::string>& paths, const SearchLimits& limits,
                        DetectReport& report, DetectJob* job) {
    const auto stopped = [job, &report] {
        if (job == nullptr || !job->Stopping()) {
            return false;
        }
        job->stopped = true;
        report.found = false;
        report.candidates.clear();
        return true;
    };
    // The members are measured and checked as raid-linearize and raid-mount check them: a
    // member that cannot be read, an empty one (nothing of an array fits in less than a
    // sector, and every reading below counts whole sectors), one disk or file given twice.
    const cli::MemberSizes measured = cli::MeasureMembers(paths);
    if (!measured.refusal.empty()) {
        return measured.refusal;
    }
    const std::vector<std::uint64_t> sizes(measured.sectors.begin(), measured.sectors.end());
    const auto smallest = static_cast<std::uint64_t>(measured.smallest);
    const MdEvidence md = ReadMdEvidence(paths, sizes);
    std::vector<std::uint64_t> areaStarts = PartitionStarts(paths, smallest, report);
    areaStarts.insert(areaStarts.end(), md.dataStarts.begin(), md.dataStarts.end());
    SampleSet samples;
    const auto spans =
        SampleSet::PlanSpans(smallest, ReadBudgetPerMember(paths.size()), areaStarts);
    if (job != nullptr) {
        std::uint64_t planned = 0;
        for (const SampleSpan& span : spans) {
            planned += span.sectorCount * 512;
        }
        job->bytesPlanned = planned * paths.size();
        job->stage = DetectJob::Reading;
    }
    if (stopped()) {
        return {};
    }
    if (std::string error = samples.Read(paths, spans, job); !error.empty()) {
        return "cannot read " + error;
    }
    if (stopped()) {
        return {};
    }
    if (job != nullptr) {
        job->stage = DetectJob::Weighing;
    }
    int n = static_cast<int>(paths.size());
    std::optional<Candidate> mdCandidate = md.candidate;
    const bool mdEarned = mdCandidate && EarnMdCandidate(md, samples, n, *mdCandidate);
    ParityTest parity = RunParityTest(samples, n);
    // A disk whose leaving out makes the others a complete parity array is not one of them.
    std::vector<int> given(n);
    for (int m = 0; m < n; ++m) {
        given[m] = m;
    }
    // It must leave the rest holding parity from where their parity begins to the end of what
    // was read, and clearly more often than with it: filler alike on several members before
    // the data start vanishes under XOR too, but only there.
    const int outsider = parity.outsiders.size() == 1 && n >= 4 ? parity.outsiders[0] : -1;
    if (const ParityTest without = outsider >= 0 ? RunParityTest(samples, n, outsider) : parity;
        outsider >= 0 && without.Complete() &&
        without.plainWindowsAfterParity * 32 <= without.parityWindows &&
        without.Rate() >= parity.Rate() + 0.05) {
        samples.RemoveMember(outsider);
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
    // Mirrors: members equal to one another hold the same blocks. All equal: RAID 1; pairs:
    // RAID 10 with two near copies, found as the RAID 0 of one member of each pair.
    const std::vector<std::vector<int>> groups = MirrorGroups(parity, n);
    const bool mirrored =
        !groups.empty() && (!limits.level || *limits.level == 1 || *limits.level == 10);
    if (mirrored && groups.size() == 1) {
        const AnchorScan scan = ScanAnchors(samples);
        report.candidates = {MirrorCandidate(scan, groups[0])};
        report.found =
            report.candidates[0].anchorsAgreeing >= 8 &&
            report.candidates[0].anchorsAgreeing >= 0.8 * report.candidates[0].anchorsUsable;
        for (int& m : report.candidates[0].order) {
            m = given[m];
        }
        AddNotes(parity, scan, n, report);
    } else {
        std::vector<int> copyOf; // RAID 10: the other copy of each representative, or -1
        if (mirrored) {
            // Keep one member of each group, from the last member down so indexes hold.
            std::vector<bool> keep(n, false);
            for (const auto& group : groups) {
                keep[group[0]] = true;
            }
            for (int m = n - 1; m >= 0; --m) {
                if (!keep[m]) {
                    samples.RemoveMember(m);
                }
            }
            std::vector<int> representatives;
            for (int m = 0; m < n; ++m) {
                if (keep[m]) {
                    representatives.push_back(m);
                    int other = -1;
                    for (const auto& group : groups) {
                        if (group[0] == m && group.size() > 1) {
                            other = group[1];
                        }
                    }
                    copyOf.push_back(other);
                }
            }
            n = static_cast<int>(representatives.size());
            parity = RunParityTest(samples, n);
            std::vector<int> reduced;
            for (int m : representatives) {
                reduced.push_back(given[m]);
            }
            for (int& c : copyOf) {
                c = c >= 0 ? given[c] : -1;
            }
            given = reduced;
        }
        if (!parity.Complete() || parity.informativeSectors < 256) {
            samples.AddXorMember();
        }
        SearchLimits searched = limits;
        if (job != nullptr) {
            searched.stop = &job->stopRequested;
        }
        if (mirrored) {
            searched.level = 0;
            searched.membersExpected.reset();
        }
        AnchorScan scan = ScanAnchors(samples);
        // No header on any member: the volume's first block may be on an absent member.
        std::optional<RebuiltHeaders> rebuilt;
        if (scan.filesystems.empty() && !mirrored && !mdCandidate && !parity.Complete() &&
            !parity.QRotates()) {
            std::vector<std::uint64_t> starts = {0, 63, 2048, 262144, 264192};
            starts.insert(starts.end(), areaStarts.begin(), areaStarts.end());
            rebuilt = RebuildHeaders(samples, n, starts, searched);
            if (rebuilt) {
                scan = ScanAnchors(samples, rebuilt->headers);
            }
        }
        // A disk holding a filesystem of its own: its structures (and their echoes in the
        // XOR member) say nothing of the array.
        const auto whole = mirrored || mdCandidate ? std::nullopt : WholeFilesystemMember(scan, n);
        if (whole) {
            std::erase_if(scan.anchors, [&](const Anchor& a) {
                return a.member == whole->first ||
                       (a.member >= n && a.memberSector >= a.volumeSector[0] &&
                        a.memberSector - a.volumeSector[0] == whole->second);
            });
        }
        report.candidates = SearchGeometry(samples, n, scan, parity, searched);
        for (Candidate& c : report.candidates) {
            for (int& m : c.order) {
                m = m >= 0 ? given[m] : m;
            }
            if (mirrored) {
                ToNearCopies(c, given, copyOf);
            }
        }
        AddNotes(parity, scan, n, report);
        if (rebuilt) {
            report.notes.push_back(
                "No member holds the volume's first sectors: rebuilt from P and Q as the "
                "first row of a RAID 6 with data from sector " +
                std::to_string(rebuilt->reading.dataStart) + ", they hold the " +
                scan.filesystems.front().name + " header the search reads the members by.");
        }
        // (A complete RAID 6 has every member's Q rows to show for itself.)
        int stranger = whole                                          ? whole->first
                       : mirrored || mdCandidate || parity.QRotates() ? -1
                                                                      : UnanchoredMember(scan, n);
        bool noise = false;
        if (stranger < 0 && !mirrored && !mdCandidate && !parity.QRotates()) {
            stranger = NoiseMember(samples, n);
            noise = stranger >= 0;
        }
        if (stranger >= 0 && !report.candidates.empty()) {
            // Its leaving out drops the XOR member (made with it) and the anchors found there.
            samples.RemoveMember(stranger);
            ParityTest rest = RunParityTest(samples, n - 1);
            if (!rest.Complete() || rest.informativeSectors < 256) {
                samples.AddXorMember();
            }
            const AnchorScan restScan =
                ScanAnchors(samples, rebuilt ? rebuilt->headers : FilesystemHeaders{});
            std::vector<Candidate> without =
                SearchGeometry(samples, n - 1, restScan, rest, searched);
            std::uint64_t restSmallest = ~std::uint64_t{0};
            for (int m = 0; m < n; ++m) {
                if (m != stranger) {
                    restSmallest =
                        std::min(restSmallest, sizes[static_cast<std::size_t>(given[m])]);
                }
            }
            if (!without.empty() &&
                StrangerLeftOut(without[0], report.candidates[0], restScan, restSmallest)) {
                const int strangerPath = given[stranger];
                given.erase(given.begin() + stranger);
                for (Candidate& c : without) {
                    for (int& m : c.order) {
                        m = m >= 0 ? given[m] : m;
                    }
                }
                without.insert(without.end(), report.candidates.begin(), report.candidates.end());
                without.resize(std::min<std::size_t>(without.size(), 5));
                report.candidates = without;
                report.excluded.push_back(
                    {paths[static_cast<std::size_t>(strangerPath)],
                     (noise   ? "it holds hardly an empty sector where the others hold many, and "
                                "without it the filesystem reads through the other "
                      : whole ? "it holds a filesystem of its own, whole (its structures lie "
                                "where that filesystem puts them, from sector " +
                                    std::to_string(whole->second) +
                                    " on), and without it those on the other "
                              : "no structure of the filesystem lies on it, and without it those "
                                "on the other ") +
                         std::to_string(n - 1) +
                         (noise ? " members as one array: it is not a member of it."
                                : " members land where they say they belong: it is not a member "
                                  "of their array.")});
                parity = rest;
            }
        }
        report.found = Decisive(report.candidates, parity);
    }
    if (mdCandidate) {
        // The metadata's geometry leads; the search's candidates follow as alternatives.
        std::vector<Candidate> ranked = {*mdCandidate};
        for (const Candidate& c : report.candidates) {
            if (!c.SameGeometry(*mdCandidate) && ranked.size() < 5) {
                ranked.push_back(c);
            }
        }
        report.candidates = ranked;
        report.found = mdEarned;
        if (mdEarned) {
            report.excluded = md.excluded;
        }
    }
    if (stopped()) {
        return {};
    }
    // The ranking weighs all the evidence, the confidence of each reading only its own: a
    // reading ranked lower is shown as no likelier than one above it.
    for (std::size_t i = 1; i < report.candidates.size(); ++i) {
        report.candidates[i].confidence =
            std::min(report.candidates[i].confidence, report.candidates[i - 1].confidence);
    }
    report.notes.insert(report.notes.begin(), md.notes.begin(), md.notes.end());
    report.bytesRead = samples.BytesRead();
    report.bytesReadPerMember = samples.SampledSectors() * 512;
    return {};
}

std::uint64_t ReadBudgetPerMember(std::size_t memberCount) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const std::uint64_t share = kSampleMemoryBytes / (memberCount + 1) / kMiB * kMiB;
    return std::min(kReadBudgetBytes, share);
}

int DetectMain(const std::vector<std::string>& args) {
    const ParsedDetectLine parsed = ParseDetectLine(args);
    if (parsed.action == ParsedDetectLine::Action::Help) {
        std::fputs(DetectUsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.action == ParsedDetectLine::Action::Version) {
        std::printf("raid-detect (Orvane) %s\n", ORVANE_VERSION);
        return 0;
    }
    if (parsed.action == ParsedDetectLine::Action::Error) {
        std::fprintf(stderr, "raid-detect: %s\n%s", posix::PrintableLine(parsed.error).c_str(),
                     DetectUsageText().c_str());
        return 1;
    }
    const DetectOptions& options = parsed.options;
    SearchLimits limits;
    limits.level = options.level;
    limits.membersExpected = options.membersExpected;
    DetectReport report;
    if (std::string error = DetectArray(options.members, limits, report); !error.empty()) {
        std::fprintf(stderr, "raid-detect: %s\n", posix::PrintableLine(error).c_str());
        return 2;
    }
    const std::string text =
        options.json ? ReportJson(report, options.members) : ReportText(report, options.members);
    std::fputs(text.c_str(), stdout);
    return report.found ? 0 : 4;
}

} // namespace orvane::detect
