/*
 * Searches for RAID 0 and RAID 5 geometries that explain where self-locating structures (anchors)
 * sit on the members. Run first picks the array kinds that the parity test and limits allow. For
 * each kind, SearchKind tries every power-of-two block size from 8 to 4096 sectors and lets each
 * anchor vote on the data starts its possible volume sectors imply. Place then fixes the anchors
 * at a chosen start and, for each parity layout, assigns members to slots by maximum-weight
 * matching; AddWithPermutations orders the slots no anchor decides by continuity scores cached per
 * block size, start and kind. Run ranks and deduplicates the candidates, and Finish sets their
 * confidence and evidence text.
 */
#include "GeometrySearch.h"

#include "Continuity.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

namespace orvane::detect {

namespace {

// Place tries these in this order; RAID 0 uses only the first entry, since its layoutCount is 1.
constexpr ParityLayout kLayouts[] = {ParityLayout::LeftSymmetric, ParityLayout::LeftAsymmetric,
                                     ParityLayout::RightSymmetric, ParityLayout::RightAsymmetric};
// Unplaced members beyond this count are not permuted: six give 720 orders to score, seven would
// give 5040.
constexpr int kMaxPermutedMembers = 6;

// One array shape to test: slots counts member positions in a row, and dataPerRow how many of them
// hold data (slots minus one for RAID 5).
struct Kind {
    int level;
    int slots;
    int dataPerRow;
    bool absent; // one slot is absent: its data is the XOR member
};

// A placed anchor under one block size and data start: member, row and data index in row.
struct Placed {
    int member;
    std::uint64_t row;
    int dataIndex;
    std::uint64_t claim; // the volume sector the anchor claims first
    // One over the number of anchors sharing this volume sector and member sector, so the copies
    // together weigh as one.
    double weight;
};

// Maximum-weight assignment of members to slots (both `size`), by the Hungarian method on
// negated weights. Returns slot of each member.
std::vector<int> Assign(const std::vector<std::vector<double>>& weight, int size) {
    // Uses potential-based Hungarian steps: u and v are member and slot potentials, p[j] is the
    // 1-based member holding slot j with column 0 as a sentinel, and way records the augmenting
    // path. Each outer pass adds one member in O(size^2) time. The weight matrix must be square,
    // size by size.
    const double inf = 1e18;
    std::vector<double> u(size + 1, 0), v(size + 1, 0);
    std::vector<int> p(size + 1, 0), way(size + 1, 0);
    for (int i = 1; i <= size; ++i) {
        p[0] = i;
        int j0 = 0;
        std::vector<double> minv(size + 1, inf);
        std::vector<bool> used(size + 1, false);
        do {
            used[j0] = true;
            const int i0 = p[j0];
            double delta = inf;
            int j1 = 0;
            for (int j = 1; j <= size; ++j) {
                if (!used[j]) {
                    // Reduced cost of giving slot j to member i0; negating the weight turns the
                    // minimum-cost search into a maximum-weight one.
                    const double cur = -weight[i0 - 1][j - 1] - u[i0] - v[j];
                    if (cur < minv[j]) {
                        minv[j] = cur;
                        way[j] = j0;
                    }
                    if (minv[j] < delta) {
                        delta = minv[j];
                        j1 = j;
                    }
                }
            }
            // Shifts the potentials by the smallest slack found, which brings column j1 to zero
            // reduced cost while keeping used columns tight.
            for (int j = 0; j <= size; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back along way from the free column reached and moves each slot's member one step,
        // which augments the matching.
        do {
            const int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    // Turns p (slot to 1-based member) into the returned member-to-slot vector, 0-based.
    std::vector<int> slotOf(size, 0);
    for (int j = 1; j <= size; ++j) {
        slotOf[p[j] - 1] = j - 1;
    }
    return slotOf;
}

// Level 0 gets its own name; any other level is reported as RAID 5 with its layout name.
std::string LayoutWords(const Candidate& c) {
    if (c.level == 0) {
        return "RAID 0";
    }
    return std::string("RAID 5 ") + ParityLayoutName(c.layout);
}

// Holds its inputs by reference, so they must outlive the object. found_ gathers candidates across
// all kinds before Run ranks them.
class Search {
public:
    Search(const SampleSet& samples, int memberCount, const AnchorScan& scan,
           const ParityTest& parity, const SearchLimits& limits)
        : samples_(samples), n_(memberCount), scan_(scan), parity_(parity), limits_(limits) {}

    std::vector<Candidate> Run(int maxCandidates);

private:
    std::vector<Kind> Kinds() const;
    void SearchKind(const Kind& kind);
    void Place(const Kind& kind, std::uint32_t block, std::uint64_t dataStart, double votes);
    void AddWithPermutations(Candidate base, const std::vector<int>& unplacedSlots,
                             const Kind& kind);
    void Finish(std::vector<Candidate>& ranked) const;
    const Continuity& ContinuityFor(std::uint32_t block, std::uint64_t dataStart, bool absent);

    const SampleSet& samples_;
    int n_;
    const AnchorScan& scan_;
    const ParityTest& parity_;
    const SearchLimits& limits_;
    std::vector<Candidate> found_;
    // Continuity tables keyed by block size, data start and whether the XOR member is included;
    // each is built on first use and then reused by every layout and kind that shares the key.
    std::map<std::tuple<std::uint32_t, std::uint64_t, bool>, std::unique_ptr<Continuity>> tables_;
};

// Parity counts as clear with at least 256 informative sectors. Clear, complete parity allows only
// RAID 5 over the n members. Clear but incomplete parity rules that out and allows RAID 0 and RAID
// 5 with an absent slot. Unclear parity tries all three. Each kind is then dropped if the limits
// fix a different level or member count.
std::vector<Kind> Search::Kinds() const {
    std::vector<Kind> kinds;
    const bool clear = parity_.informativeSectors >= 256;
    const bool complete = parity_.Complete();
    auto allowed = [&](const Kind& k) {
        return (!limits_.level || *limits_.level == k.level) &&
               (!limits_.membersExpected || *limits_.membersExpected == k.slots);
    };
    if (n_ >= 3 && (complete || !clear)) {
        kinds.push_back({5, n_, n_ - 1, false});
    }
    if (!complete || !clear) {
        if (n_ >= 2) {
            kinds.push_back({0, n_, n_, false});
        }
        // The absent-slot kind takes the absent member's data from the XOR member, so it is tried
        // only when the samples carry one.
        if (n_ >= 2 && samples_.HasXorMember()) {
            kinds.push_back({5, n_ + 1, n_, true});
        }
    }
    std::vector<Kind> kept;
    for (const Kind& k : kinds) {
        if (allowed(k)) {
            kept.push_back(k);
        }
    }
    return kept;
}

// Returns a reference into tables_; std::map keeps its nodes in place, so the reference stays
// valid as more tables are added.
const Continuity& Search::ContinuityFor(std::uint32_t block, std::uint64_t dataStart, bool absent) {
    auto& table = tables_[{block, dataStart, absent}];
    if (!table) {
        table = std::make_unique<Continuity>(samples_, absent ? n_ + 1 : n_, block, dataStart);
    }
    return *table;
}

// Each anchor votes once for each distinct data start among its possible volume sectors. Example
// with block 128 and three data blocks per row: volume sector 1000 falls in block 7 and row 2, so
// its member offset is 2*128 + 104 = 360, and an anchor at member sector 2408 votes for data start
// 2048.
void Search::SearchKind(const Kind& kind) {
    for (std::uint32_t block = 8; block <= 4096; block *= 2) {
        std::map<std::uint64_t, double> votes;
        for (const Anchor& a : scan_.anchors) {
            // Anchors found on the XOR member (index n_ or above) count only for the absent-slot
            // kind.
            if (a.member >= n_ && !kind.absent) {
                continue;
            }
            std::set<std::uint64_t> mine;
            for (int p = 0; p < a.places; ++p) {
                const std::uint64_t v = a.volumeSector[p];
                const std::uint64_t b = v / block;
                const std::uint64_t row = b / kind.dataPerRow;
                const std::uint64_t offset = row * block + v % block;
                // A start below sector zero cannot exist, so a place that would need one is
                // dropped.
                if (a.memberSector >= offset) {
                    mine.insert(a.memberSector - offset);
                }
            }
            for (std::uint64_t ds : mine) {
                votes[ds] += 1;
            }
        }
        std::vector<std::pair<double, std::uint64_t>> ranked;
        for (const auto& [ds, count] : votes) {
            ranked.push_back({count, ds});
        }
        // Sorts by vote count, highest first; equal counts put the larger data start first.
        std::sort(ranked.rbegin(), ranked.rend());
        // At most three starts per block size are placed, and only those with at least one vote
        // and at least a quarter of the top count. For example, a top count of 40 admits starts
        // with 10 or more votes.
        for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) {
            if (ranked[i].first < std::max(1.0, ranked[0].first / 4)) {
                break;
            }
            Place(kind, block, ranked[i].second, ranked[i].first);
        }
    }
}

void Search::Place(const Kind& kind, std::uint32_t block, std::uint64_t dataStart, double) {
    // Copies of one structure (a journal's copy of an inode block, both FATs) claim the same
    // place: a claim counts once, and holds when any of its copies lands there.
    // On RAID 5 a structure whose row holds nothing else has an exact copy in the row's
    // parity block, at the same member sector: such copies share the weight of one.
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> copies;
    // Counts over the same anchors the loop below uses, so the 1/copies weights of each pair sum
    // to one.
    for (const Anchor& a : scan_.anchors) {
        if (a.member < n_ || kind.absent) {
            ++copies[{a.volumeSector[0], a.memberSector}];
        }
    }
    std::vector<Placed> placed;
    std::set<std::uint64_t> claims;
    for (const Anchor& a : scan_.anchors) {
        if (a.member >= n_ && !kind.absent) {
            continue;
        }
        // claims gathers distinct first volume sectors; its size becomes anchorsUsable, so an
        // anchor with no consistent place still counts as usable.
        claims.insert(a.volumeSector[0]);
        // An anchor is placed at its first place that agrees with dataStart; later places are
        // ignored.
        for (int p = 0; p < a.places; ++p) {
            const std::uint64_t v = a.volumeSector[p];
            const std::uint64_t b = v / block;
            const std::uint64_t row = b / kind.dataPerRow;
            if (dataStart + row * block + v % block == a.memberSector) {
                placed.push_back({a.member, row, static_cast<int>(b % kind.dataPerRow),
                                  a.volumeSector[0],
                                  1.0 / copies[{a.volumeSector[0], a.memberSector}]});
                break;
            }
        }
    }
    const int members = kind.absent ? n_ + 1 : n_;
    // RowMapping receives 0 for RAID 0 and 1 for both RAID 5 kinds.
    const std::uint16_t level = kind.level == 0 ? 0 : 1;
    const int layoutCount = kind.level == 0 ? 1 : 4;
    for (int li = 0; li < layoutCount; ++li) {
        const ParityLayout layout = kLayouts[li];
        const ArrayMapping mapping = RowMapping(level, layout, kind.slots);
        std::vector<std::vector<double>> weight(members, std::vector<double>(kind.slots, 0));
        std::vector<std::set<std::uint64_t>> phases(members);
        std::vector<int> slotOfPlaced(placed.size());
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            // The slot this layout gives the row's data block; a member matched to that slot
            // supports the anchor.
            slotOfPlaced[i] = mapping.Plan(p.row).DataMember(p.dataIndex);
            weight[p.member][slotOfPlaced[i]] += p.weight;
            // Row phase modulo slots; layoutRows later counts the distinct phases across anchored
            // members.
            phases[p.member].insert(p.row % kind.slots);
        }
        // weight is members by slots, and both are n_ or n_ + 1 in every kind, so the matrix is
        // square, as Assign needs.
        const std::vector<int> slotOf = Assign(weight, members);
        std::set<std::uint64_t> held;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // A claim holds when any anchor carrying it sits in its predicted slot under the
            // matching; held is a set, so copies count once.
            if (slotOf[placed[i].member] == slotOfPlaced[i]) {
                held.insert(placed[i].claim);
            }
        }
        Candidate c;
        c.level = kind.level;
        c.layout = layout;
        c.blockSectors = block;
        c.dataStart = dataStart;
        c.order.assign(kind.slots, -1);
        c.anchorsUsable = static_cast<double>(claims.size());
        std::vector<int> unplaced;
        std::set<std::uint64_t> rowPhases;
        for (int m = 0; m < members; ++m) {
            const int slot = slotOf[m];
            // The XOR member (index n_) leaves its slot at -1, the absent member.
            c.order[slot] = m < n_ ? m : -1;
            // A member whose matched slot got no anchor weight has no evidence for its position,
            // so its slot is left for permutation.
            if (weight[m][slot] > 0) {
                ++c.anchoredSlots;
                rowPhases.insert(phases[m].begin(), phases[m].end());
            } else {
                unplaced.push_back(slot);
            }
        }
        c.layoutRows = static_cast<int>(rowPhases.size());
        c.anchorsAgreeing = static_cast<double>(held.size());
        // A layout under which no claim holds yields no candidate.
        if (c.anchorsAgreeing == 0) {
            continue;
        }
        AddWithPermutations(c, unplaced, kind);
    }
}

// With zero or one unplaced slot there is nothing to reorder, and above kMaxPermutedMembers the
// matched order is kept. Otherwise every order of the unplaced members is scored, and the three
// with the best continuity are kept. The members start sorted so that next_permutation visits all
// k! orders.
void Search::AddWithPermutations(Candidate base, const std::vector<int>& unplacedSlots,
                                 const Kind& kind) {
    const Continuity& table = ContinuityFor(base.blockSectors, base.dataStart, kind.absent);
    const int xorMember = kind.absent ? n_ : -1;
    auto score = [&](Candidate& c) {
        c.continuity = table.Score(c, xorMember, &c.continuityBoundaries);
    };
    if (unplacedSlots.size() <= 1 || unplacedSlots.size() > kMaxPermutedMembers) {
        score(base);
        found_.push_back(base);
        return;
    }
    std::vector<int> members;
    for (int slot : unplacedSlots) {
        members.push_back(base.order[slot]);
    }
    std::sort(members.begin(), members.end());
    std::vector<Candidate> tried;
    do {
        Candidate c = base;
        for (std::size_t i = 0; i < unplacedSlots.size(); ++i) {
            c.order[unplacedSlots[i]] = members[i];
        }
        score(c);
        tried.push_back(std::move(c));
    } while (std::next_permutation(members.begin(), members.end()));
    std::sort(tried.begin(), tried.end(),
              [](const Candidate& a, const Candidate& b) { return a.continuity > b.continuity; });
    for (std::size_t i = 0; i < tried.size() && i < 3; ++i) {
        found_.push_back(tried[i]);
    }
}

std::vector<Candidate> Search::Run(int maxCandidates) {
    for (const Kind& kind : Kinds()) {
        SearchKind(kind);
    }
    std::vector<Candidate> ranked = found_;
    // Anchor counts within a few percent of each other are a tie (a stray structure or two
    // must not decide); then the share of slots the anchors place, then continuity.
    double most = 0;
    for (const Candidate& c : ranked) {
        most = std::max(most, c.anchorsAgreeing);
    }
    // Buckets are fixed-width floors, not windows around each count. With a top count of 200 the
    // width is 6, so 197 and 194 tie in bucket 32, while 192 and 191 fall in buckets 32 and 31.
    const double bucket = std::max(1.0, most * 0.03);
    std::sort(ranked.begin(), ranked.end(), [bucket](const Candidate& a, const Candidate& b) {
        const double aBucket = std::floor(a.anchorsAgreeing / bucket);
        const double bBucket = std::floor(b.anchorsAgreeing / bucket);
        if (aBucket != bBucket) {
            return aBucket > bBucket;
        }
        const double aPinned = double(a.anchoredSlots) / a.Slots();
        const double bPinned = double(b.anchoredSlots) / b.Slots();
        if (aPinned != bPinned) {
            return aPinned > bPinned;
        }
        return a.continuity > b.continuity;
    });
    // Keeps the best-ranked candidate of each geometry and stops once maxCandidates of them are
    // kept.
    std::vector<Candidate> unique;
    for (const Candidate& c : ranked) {
        bool seen = false;
        for (const Candidate& u : unique) {
            seen = seen || u.SameGeometry(c);
        }
        if (!seen) {
            unique.push_back(c);
        }
        if (static_cast<int>(unique.size()) >= maxCandidates) {
            break;
        }
    }
    Finish(unique);
    return unique;
}

// Confidence multiplies three parts: the share of usable anchors that agree, a factor from 0.4 to
// 1 for the share of slots anchored, and a factor from 0.3 to 1 for the lead over the strongest
// other candidate. For example, 40 of 50 anchors agreeing, 3 of 4 slots anchored and a runner-up
// at 30 give 0.8 * 0.85 * 0.475, about 0.32.
void Search::Finish(std::vector<Candidate>& ranked) const {
    if (ranked.empty()) {
        return;
    }
    // The first ranked candidate, which after bucketing need not have the highest agreeing count.
    const double best = ranked[0].anchorsAgreeing;
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        Candidate& c = ranked[i];
        const double agree = c.anchorsUsable > 0 ? c.anchorsAgreeing / c.anchorsUsable : 0;
        const double pinned = c.Slots() > 0 ? double(c.anchoredSlots) / c.Slots() : 0;
        double runnerUp = 0;
        for (std::size_t j = 0; j < ranked.size(); ++j) {
            if (j != i) {
                runnerUp = std::max(runnerUp, ranked[j].anchorsAgreeing);
            }
        }
        const double margin =
            c.anchorsAgreeing > 0
                ? std::clamp((c.anchorsAgreeing - runnerUp) / c.anchorsAgreeing, 0.0, 1.0)
                : 0;
        c.confidence = std::clamp(agree * (0.4 + 0.6 * pinned) * (0.3 + 0.7 * margin), 0.0, 1.0);
        // A candidate with fewer agreeing anchors than the first is capped at half its ratio to
        // it; 20 against 40 caps at 0.25.
        if (c.anchorsAgreeing < best) {
            c.confidence = std::min(c.confidence, 0.5 * c.anchorsAgreeing / best);
        }
        c.evidence.push_back(LayoutWords(c) + " of " + std::to_string(c.Slots()) + " members" +
                             (c.MissingSlot() >= 0 ? ", one of them absent" : "") + ", " +
                             std::to_string(c.blockSectors) + "-sector blocks, data from sector " +
                             std::to_string(c.dataStart) + ".");
        c.evidence.push_back(std::to_string(static_cast<long long>(c.anchorsAgreeing)) + " of " +
                             std::to_string(static_cast<long long>(c.anchorsUsable)) +
                             " self-locating structures land where they say they belong; they "
                             "place " +
                             std::to_string(c.anchoredSlots) + " of " + std::to_string(c.Slots()) +
                             " slots.");
        // The order rests on continuity only when two or more slots were left to it. substr keeps
        // the first four characters of the six-decimal text, such as 0.87.
        if (c.anchoredSlots < c.Slots() - 1) {
            c.evidence.push_back("The order of the members no structure places was chosen by how "
                                 "well data runs on across block boundaries (likeness " +
                                 std::to_string(c.continuity).substr(0, 4) + " over " +
                                 std::to_string(c.continuityBoundaries) + " boundaries).");
        }
    }
}

} // namespace

// The Search lives for this one call and only borrows the inputs while it runs.
std::vector<Candidate> SearchGeometry(const SampleSet& samples, int memberCount,
                                      const AnchorScan& scan, const ParityTest& parity,
                                      const SearchLimits& limits, int maxCandidates) {
    Search search(samples, memberCount, scan, parity, limits);
    return search.Run(maxCandidates);
}

} // namespace orvane::detect
