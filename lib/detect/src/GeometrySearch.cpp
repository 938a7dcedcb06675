#include "orvane/detect/GeometrySearch.h"

#include "orvane/detect/Continuity.h"
#include "orvane/detect/DetectReport.h"
#include "orvane/detect/Verification.h"
#include "orvane/detect/VolumeView.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>

namespace orvane::detect {

namespace {

// Whether a sector holds anything but zeros: eight bytes a step, which the compiler widens.
bool SectorHasData(const std::byte* sector) {
    std::uint64_t any = 0;
    for (std::size_t i = 0; i < 512; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, sector + i, 8);
        any |= word;
    }
    return any != 0;
}

// Rows of parity empty beside data forgiven a reading: two like data sectors cancel.
int ParityAllowance(int rows) {
    return std::max(2, rows / 25);
}

// Both readings of a rotation's direction (data in symmetric and in asymmetric order), with
// the members in `order`.
void AddBothDataOrders(std::vector<Candidate>& fits, int level, bool left, std::uint32_t block,
                       std::uint64_t dataStart, std::uint32_t delay,
                       const std::vector<int>& order) {
    for (const ParityLayout layout :
         left ? std::array{ParityLayout::LeftSymmetric, ParityLayout::LeftAsymmetric}
              : std::array{ParityLayout::RightSymmetric, ParityLayout::RightAsymmetric}) {
        Candidate c;
        c.level = level;
        c.layout = layout;
        c.blockSectors = block;
        c.dataStart = dataStart;
        c.parityDelay = delay;
        c.order = order;
        fits.push_back(c);
    }
}

constexpr ParityLayout kLayouts[] = {ParityLayout::LeftSymmetric, ParityLayout::LeftAsymmetric,
                                     ParityLayout::RightSymmetric, ParityLayout::RightAsymmetric};
constexpr int kMaxPermutedMembers = 6;
constexpr std::uint32_t kMostParityDelay = 16;
constexpr int kVerifiedCandidates = 4000;
constexpr double kFewAnchors = 8;
constexpr int kWalkBranches = 8;
constexpr int kMaxUnanchoredOrders = 5;

struct Kind {
    int level;
    int slots;
    int dataPerRow;
    bool absent; // one RAID 5 slot is absent: its data is the XOR member
    int missing; // slots with no member (RAID 6: one or two)
};

// Per sampled row of one block size and data start, the members (the XOR member last) with an
// empty sector where another member's sector at the same offset holds data: none of them is
// that row's parity, which is empty only where its whole row is.
// On a complete RAID 6 the XOR of all members is the row's Q (P cancels the data): for each
// such row, the members found to hold it; zero where nothing tells.
struct EmptyRows {
    std::vector<std::uint64_t> rows;
    std::vector<std::uint32_t> excluded;
    std::vector<std::uint32_t> qHolders;
};

struct PhaseExclusions {
    PhaseExclusions(const EmptyRows& table, std::uint32_t delay, int slots);
    std::vector<std::vector<int>> against; // [phase][member]
    std::vector<int> seen;                 // [phase]
};

// A placed anchor under one block size and data start: member, row and data index in row.
struct Placed {
    int member;
    std::uint64_t row;
    int dataIndex;
    std::uint32_t claim; // the volume sector the anchor claims first, as a claim number
    double weight;
};

// An anchor of a member as one block size and data start see it: the row its sector lies in.
// Consistent: the member sector is where its claim's block and offset fall for this block
// size and data start, whatever the layout; parity echoes with made-up positions are not.
struct Seen {
    std::size_t anchor;
    int member;
    std::uint64_t row;
    bool consistent;
};

// Maximum-weight assignment of members to slots (both `size`), by the Hungarian method on
// negated weights. Returns slot of each member.
std::vector<int> Assign(const std::vector<std::vector<double>>& weight, int size) {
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
        do {
            const int j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    std::vector<int> slotOf(size, 0);
    for (int j = 1; j <= size; ++j) {
        slotOf[p[j] - 1] = j - 1;
    }
    return slotOf;
}

std::string LayoutWords(const Candidate& c) {
    if (c.level == 0) {
        return "RAID 0";
    }
    return "RAID " + std::to_string(c.level) + " " + LayoutName(c);
}

std::string Absent(const Candidate& c) {
    int absent = 0;
    for (int m : c.order) {
        absent += m < 0 ? 1 : 0;
    }
    return absent == 0 ? "" : absent == 1 ? ", one of them absent" : ", two of them absent";
}

class Search {
public:
    Search(const SampleSet& samples, int memberCount, const AnchorScan& scan,
           const ParityTest& parity, const SearchLimits& limits)
        : samples_(samples), n_(memberCount), scan_(scan), parity_(parity), limits_(limits) {
        // Claims are counted once each, in every one of thousands of geometries tried: each
        // distinct claim gets a number, so a count is a pass over a table of flags.
        std::vector<std::uint64_t> sectors;
        for (const Anchor& a : scan_.anchors) {
            sectors.push_back(a.volumeSector[0]);
        }
        std::sort(sectors.begin(), sectors.end());
        sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
        claimCount_ = sectors.size();
        for (const Anchor& a : scan_.anchors) {
            claimOf_.push_back(static_cast<std::uint32_t>(
                std::lower_bound(sectors.begin(), sectors.end(), a.volumeSector[0]) -
                sectors.begin()));
        }
        // Where two or more members hold structures at the same sector, their XOR there is
        // an echo: self-checking structures XOR to one that still checks out (an odd number
        // of them, CRCs being linear), and its address, the XOR of theirs, can be the very
        // block next to them (three of four consecutive blocks XOR to the fourth). It says
        // nothing of an absent member.
        std::map<std::uint64_t, int> holders;
        for (const Anchor& a : scan_.anchors) {
            holders[a.memberSector] += a.member < n_ ? 1 : 0;
        }
        for (const Anchor& a : scan_.anchors) {
            echo_.push_back(a.member >= n_ && holders[a.memberSector] >= 2);
        }
    }

    std::vector<Candidate> Run(int maxCandidates);

private:
    std::vector<Kind> Kinds() const;
    void SearchKind(const Kind& kind);
    void Place(const Kind& kind, std::uint32_t block, std::uint64_t dataStart, double votes);
    bool PlaceLayout(const Kind& kind, std::uint32_t block, std::uint64_t dataStart,
                     ParityLayout layout, std::uint32_t delay, const std::vector<Placed>& placed,
                     const std::vector<Seen>& seen, Candidate& out,
                     std::vector<int>& unplaced) const;
    void Verify(std::vector<Candidate>& ranked) const;
    void PlaceByRotation(const Kind& kind, std::uint32_t block, std::uint64_t dataStart);
    void PlaceByQ(const Kind& kind, std::uint32_t block, std::uint64_t dataStart);
    void PlaceByParityPairs(const Kind& kind, std::uint32_t block, std::uint64_t dataStart);
    std::vector<Candidate> ParityPairFits(const Kind& kind, std::uint32_t block,
                                          std::uint64_t dataStart, int untold);
    bool RotationWorthReading(const Kind& kind, std::uint32_t block, std::uint64_t dataStart) const;
    void AddRotationFits(std::vector<Candidate>& fits, const Kind& kind, const std::string& how);
    void CountAnchors(Candidate& c, const Kind& kind) const;
    void AddWithPermutations(Candidate base, const std::vector<int>& unplacedSlots,
                             const Kind& kind);
    void AddOrders(Candidate base, const std::vector<int>& unplacedSlots, const Kind& kind);
    Candidate Walk(Candidate c, const std::vector<int>& open, std::vector<int>& left) const;
    Candidate WalkFrom(Candidate c, std::vector<int> pool, int& branches) const;
    void VerifyCandidate(Candidate& c) const;
    bool Verifiable() const;
    void Unanchored(const Kind& kind);
    std::uint64_t FirstWrittenSector() const;
    void Finish(std::vector<Candidate>& ranked) const;
    const Continuity& ContinuityFor(std::uint32_t block, std::uint64_t dataStart, bool absent);
    const EmptyRows& EmptyRowsFor(std::uint32_t block, std::uint64_t dataStart, bool absent);
    bool AlikeSectors(std::size_t span, std::uint64_t k, std::uint32_t holds) const;
    void FindQ();
    void CountParityEmpty(Candidate& c, std::uint32_t slotMask = ~0u, int stopAbove = -1);
    void JudgeParity(Candidate& c);
    void AddTiedDelays(double lead);
    void AddCleanOrders(const Candidate& base, const Kind& kind);

    const SampleSet& samples_;
    int n_;
    const AnchorScan& scan_;
    const ParityTest& parity_;
    const SearchLimits& limits_;
    // Candidates as the anchors place them, with the slots no anchor places.
    struct Pending {
        Candidate base;
        std::vector<int> unplaced;
        Kind kind;
    };
    std::vector<Pending> pending_;
    std::vector<Candidate> found_;
    std::vector<std::uint32_t> claimOf_; // claim number of each anchor
    std::vector<bool> echo_;             // an XOR member's anchor that is an echo of several
    std::size_t claimCount_ = 0;
    std::map<std::tuple<std::uint32_t, std::uint64_t, bool>, std::unique_ptr<Continuity>> tables_;
    std::map<std::tuple<std::uint32_t, std::uint64_t, bool>, EmptyRows> emptyRows_;
    std::vector<std::vector<std::vector<char>>> written_; // [member][span][sector] holds data
    // [span][sector]: the one member whose sector is the XOR of all, or -1 (complete RAID 6).
    std::vector<std::vector<std::int8_t>> qOf_;
    // Delayed readings that the anchors place exactly as well as the plain one.
    std::vector<Pending> tiedDelays_;
};

std::vector<Kind> Search::Kinds() const {
    std::vector<Kind> kinds;
    const bool clear = parity_.informativeSectors >= 256;
    const bool complete = parity_.Complete();
    auto allowed = [&](const Kind& k) {
        // No reading is wider than an array can be, absent slots counted.
        return k.slots <= kMaxMembers && (!limits_.level || *limits_.level == k.level) &&
               (!limits_.membersExpected || *limits_.membersExpected == k.slots);
    };
    if (n_ >= 3 && (complete || !clear)) {
        kinds.push_back({5, n_, n_ - 1, false, 0});
    }
    if (n_ >= 4 && (parity_.QRotates() || !clear)) {
        kinds.push_back({6, n_, n_ - 2, false, 0});
    }
    if (!complete || !clear || parity_.Mixed()) {
        if (n_ >= 2) {
            kinds.push_back({0, n_, n_, false, 0});
        }
        if (n_ >= 2 && samples_.HasXorMember()) {
            kinds.push_back({5, n_ + 1, n_, true, 1});
        }
        // RAID 6 with members absent: the rows where the absent member held Q still vanish
        // under XOR with one absent; with two absent nothing does, and anchors alone decide.
        if (n_ >= 3 && !parity_.QRotates()) {
            kinds.push_back({6, n_ + 1, n_ - 1, false, 1});
        }
        if (n_ >= 2 && !parity_.QRotates()) {
            kinds.push_back({6, n_ + 2, n_, false, 2});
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

const Continuity& Search::ContinuityFor(std::uint32_t block, std::uint64_t dataStart, bool absent) {
    auto& table = tables_[{block, dataStart, absent}];
    if (!table) {
        table = std::make_unique<Continuity>(samples_, absent ? n_ + 1 : n_, block, dataStart);
    }
    return *table;
}

// Whether the members in `holds` repeat each other's data at sector `k` of a span at least
// twice (three alike, or two pairs): a row of such data may cancel to empty parity on any
// geometry. A single pair is no excuse: it is what a parity block holds beside the one data
// block of a sparse row, the commonest sign of where parity lies.
bool Search::AlikeSectors(std::size_t span, std::uint64_t k, std::uint32_t holds) const {
    int repeats = 0;
    for (int b = 1; b < 32 && (holds >> b) != 0; ++b) {
        if (((holds >> b) & 1) == 0) {
            continue;
        }
        const std::byte* sector = samples_.SpanBytes(b, span).data() + k * 512;
        for (int a = 0; a < b; ++a) {
            if (((holds >> a) & 1) != 0 &&
                std::memcmp(samples_.SpanBytes(a, span).data() + k * 512, sector, 512) == 0) {
                ++repeats;
                break;
            }
        }
    }
    return repeats >= 2;
}

// For every sampled sector, the one member whose sector equals the XOR of all the members: on
// a complete RAID 6 that is the row's Q.
void Search::FindQ() {
    qOf_.resize(samples_.Spans().size());
    std::vector<std::uint64_t> sum(512 / 8);
    std::vector<std::uint64_t> word(512 / 8);
    for (std::size_t span = 0; span < samples_.Spans().size(); ++span) {
        std::vector<std::int8_t>& of = qOf_[span];
        of.assign(samples_.SpanBytes(0, span).size() / 512, -1);
        for (std::size_t k = 0; k < of.size(); ++k) {
            std::fill(sum.begin(), sum.end(), 0);
            for (int m = 0; m < n_; ++m) {
                std::memcpy(word.data(), samples_.SpanBytes(m, span).data() + k * 512, 512);
                for (std::size_t i = 0; i < word.size(); ++i) {
                    sum[i] ^= word[i];
                }
            }
            if (!SectorHasData(reinterpret_cast<const std::byte*>(sum.data()))) {
                continue;
            }
            int holder = -1;
            for (int m = 0; m < n_ && holder != -2; ++m) {
                if (std::memcmp(samples_.SpanBytes(m, span).data() + k * 512, sum.data(), 512) ==
                    0) {
                    holder = holder == -1 ? m : -2;
                }
            }
            of[k] = static_cast<std::int8_t>(holder >= 0 ? holder : -1);
        }
    }
}

const EmptyRows& Search::EmptyRowsFor(std::uint32_t block, std::uint64_t dataStart, bool absent) {
    const auto key = std::make_tuple(block, dataStart, absent);
    if (const auto it = emptyRows_.find(key); it != emptyRows_.end()) {
        return it->second;
    }
    EmptyRows& table = emptyRows_[key];
    const int members = absent && samples_.HasXorMember() ? n_ + 1 : n_;
    if (members > 32) {
        return table;
    }
    // Which sectors hold data is found once, for every block size and data start to use.
    if (written_.empty()) {
        written_.resize(static_cast<std::size_t>(samples_.MemberCount()));
        for (int m = 0; m < samples_.MemberCount(); ++m) {
            for (std::size_t span = 0; span < samples_.Spans().size(); ++span) {
                const SampleBuffer& bytes = samples_.SpanBytes(m, span);
                std::vector<char>& flags = written_[m].emplace_back(bytes.size() / 512);
                for (std::size_t k = 0; k < flags.size(); ++k) {
                    flags[k] = SectorHasData(bytes.data() + k * 512) ? 1 : 0;
                }
            }
        }
    }
    // Where Q moves from member to member, which member holds it is found once too.
    const bool findQ = !absent && parity_.QRotates() && n_ <= 32;
    if (findQ && qOf_.empty()) {
        FindQ();
    }
    const std::uint32_t all = members == 32 ? ~0u : (1u << members) - 1;
    for (std::size_t span = 0; span < samples_.Spans().size(); ++span) {
        const SampleSpan& at = samples_.Spans()[span];
        std::uint64_t row =
            at.firstSector > dataStart ? (at.firstSector - dataStart + block - 1) / block : 0;
        for (; dataStart + (row + 1) * block <= at.firstSector + at.sectorCount; ++row) {
            const std::uint64_t first = dataStart + row * block - at.firstSector;
            std::uint32_t mask = 0;
            for (std::uint64_t k = first; k < first + block && mask != all; ++k) {
                std::uint32_t holds = 0;
                for (int m = 0; m < members; ++m) {
                    holds |= written_[m][span][k] != 0 ? 1u << m : 0;
                }
                if (holds != 0 && (~holds & all) != 0 && !AlikeSectors(span, k, holds)) {
                    mask |= ~holds & all;
                }
            }
            std::uint32_t q = 0;
            for (std::uint64_t k = first; findQ && k < first + block; ++k) {
                q |= qOf_[span][k] >= 0 ? 1u << qOf_[span][k] : 0;
            }
            if (mask != 0 || q != 0) {
                table.rows.push_back(row);
                table.excluded.push_back(mask);
                table.qHolders.push_back(q);
            }
        }
    }
    return table;
}

// The rows where this geometry puts parity (P or Q) on a member whose sector is empty beside
// another's data: the right geometry has all but none (two like data sectors cancel), a wrong
// parity delay or order has them wherever its parity lands on a data member's empty space.
// Only slots in `slotMask` are judged (the rest may be placed by nothing yet). Counting ends
// once more than `stopAbove` rows are found (when that is not negative).
void Search::CountParityEmpty(Candidate& c, std::uint32_t slotMask, int stopAbove) {
    c.parityEmpty = 0;
    c.parityRows = 0;
    if ((c.level != 5 && c.level != 6 && c.level != 4) || c.Slots() > 32) {
        return;
    }
    // A RAID 5 slot without a member is the XOR member's.
    const bool absent = c.level == 5 && c.MissingSlot() >= 0;
    const EmptyRows& table = EmptyRowsFor(c.blockSectors, c.dataStart, absent);
    const ArrayMapping mapping = c.Mapping();
    auto memberOf = [&](int slot) {
        if (slot < 0 || ((slotMask >> slot) & 1) == 0) {
            return -1;
        }
        const int m = c.order[slot];
        return m >= 0 ? m : absent ? n_ : -1;
    };
    std::uint32_t present = 0;
    for (const int m : c.order) {
        present |= m >= 0 ? 1u << m : 0;
    }
    const int presentCount = std::popcount(present);
    c.parityWitness = 0;
    const bool judgeQ = c.level == 6 && c.MissingSlot() < 0 && !table.qHolders.empty();
    c.qJudged = judgeQ;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const RowPlan plan = mapping.Plan(table.rows[i]);
        const int emptyPresent = std::popcount(table.excluded[i] & present);
        bool judged = false;
        bool empty = false;
        // Q where the members' XOR shows another member holding it is as wrong as parity
        // empty beside data.
        if (judgeQ && table.qHolders[i] != 0 && memberOf(plan.qMember) >= 0) {
            judged = true;
            empty = ((table.qHolders[i] >> memberOf(plan.qMember)) & 1) == 0;
            if (!empty) {
                c.parityWitness -= std::log(double(std::popcount(table.qHolders[i])) /
                                            static_cast<double>(c.Slots()));
            }
        }
        for (const int slot : {plan.pMember, plan.qMember}) {
            const int m = table.excluded[i] != 0 ? memberOf(slot) : -1;
            if (m >= 0) {
                judged = true;
                const bool here = ((table.excluded[i] >> m) & 1) != 0;
                empty = empty || here;
                if (!here && m < n_ && emptyPresent < presentCount) {
                    c.parityWitness -= std::log1p(-double(emptyPresent) / presentCount);
                }
            }
        }
        c.parityRows += judged ? 1 : 0;
        c.parityEmpty += empty ? 1 : 0;
        if (stopAbove >= 0 && c.parityEmpty > stopAbove) {
            return; // past what the caller can use
        }
    }
}

// Clean or not, and whether clearly not, no more: counting stops there.
void Search::JudgeParity(Candidate& c) {
    if (c.level != 4 && c.level != 5 && c.level != 6) {
        c.parityEmpty = 0;
        c.parityRows = 0;
        return;
    }
    const bool absent = c.level == 5 && c.MissingSlot() >= 0;
    const int rows =
        static_cast<int>(EmptyRowsFor(c.blockSectors, c.dataStart, absent).rows.size());
    CountParityEmpty(c, ~0u, std::max(ParityAllowance(rows), rows / 5));
}

void Search::SearchKind(const Kind& kind) {
    for (std::uint32_t block = 8; block <= 4096; block *= 2) {
        if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed) != 0) {
            return;
        }
        std::map<std::uint64_t, double> votes;
        for (std::size_t i = 0; i < scan_.anchors.size(); ++i) {
            const Anchor& a = scan_.anchors[i];
            if ((a.member >= n_ && !kind.absent) || echo_[i]) {
                continue;
            }
            std::uint64_t mine[2] = {};
            int count = 0;
            for (int p = 0; p < a.places; ++p) {
                const std::uint64_t v = a.volumeSector[p];
                const std::uint64_t b = v / block;
                const std::uint64_t row = b / kind.dataPerRow;
                const std::uint64_t offset = row * block + v % block;
                if (a.memberSector >= offset &&
                    (count == 0 || mine[0] != a.memberSector - offset)) {
                    mine[count++] = a.memberSector - offset;
                }
            }
            for (int k = 0; k < count; ++k) {
                votes[mine[k]] += 1;
            }
        }
        std::vector<std::pair<double, std::uint64_t>> ranked;
        for (const auto& [ds, count] : votes) {
            ranked.push_back({count, ds});
        }
        std::sort(ranked.rbegin(), ranked.rend());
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
    for (std::size_t i = 0; i < scan_.anchors.size(); ++i) {
        const Anchor& a = scan_.anchors[i];
        if ((a.member < n_ || kind.absent) && !echo_[i]) {
            ++copies[{a.volumeSector[0], a.memberSector}];
        }
    }
    std::vector<Placed> placed;
    std::vector<Seen> seen;
    for (std::size_t i = 0; i < scan_.anchors.size(); ++i) {
        const Anchor& a = scan_.anchors[i];
        if ((a.member >= n_ && !kind.absent) || echo_[i] || a.memberSector < dataStart) {
            continue;
        }
        seen.push_back({i, a.member, (a.memberSector - dataStart) / block, false});
        for (int p = 0; p < a.places; ++p) {
            const std::uint64_t v = a.volumeSector[p];
            const std::uint64_t b = v / block;
            const std::uint64_t row = b / kind.dataPerRow;
            if (dataStart + row * block + v % block == a.memberSector) {
                placed.push_back({a.member, row, static_cast<int>(b % kind.dataPerRow), claimOf_[i],
                                  1.0 / copies[{a.volumeSector[0], a.memberSector}]});
                seen.back().consistent = true;
                break;
            }
        }
    }
    std::uint64_t lastRow = 0;
    for (const Placed& p : placed) {
        lastRow = std::max(lastRow, p.row);
    }
    const int layoutCount = kind.level == 0 ? 1 : 4;
    std::vector<Pending> plains(static_cast<std::size_t>(layoutCount));
    for (int li = 0; li < layoutCount; ++li) {
        Candidate& plain = plains[static_cast<std::size_t>(li)].base;
        std::vector<int>& unplaced = plains[static_cast<std::size_t>(li)].unplaced;
        plains[static_cast<std::size_t>(li)].kind = kind;
        if (!PlaceLayout(kind, block, dataStart, kLayouts[li], 1, placed, seen, plain, unplaced)) {
            continue;
        }
        // Delayed parity: the rotation moves every D rows. Worth a candidate only where the
        // anchors reach past the first D rows and agree better than without delay.
        Candidate delayed;
        std::vector<int> unplacedDelayed;
        for (std::uint32_t delay = 2; kind.level != 0 && delay <= kMostParityDelay; ++delay) {
            Candidate c;
            std::vector<int> free;
            if (!PlaceLayout(kind, block, dataStart, kLayouts[li], delay, placed, seen, c, free)) {
                continue;
            }
            // Past the structures' last row every longer delay places them alike, all in the
            // rotation's first phase: each is left to the empty sectors to judge.
            if (lastRow < delay) {
                for (; c.anchorsAgreeing >= plain.anchorsAgreeing && delay <= kMostParityDelay;
                     ++delay) {
                    c.parityDelay = delay;
                    tiedDelays_.push_back({c, free, kind});
                }
                break;
            }
            // A delay is one more thing to fit: it must explain clearly more. One that
            // explains as much (the structures lie in rows that do not tell) waits for the
            // empty sectors to judge it, and so does one that explains clearly more but not
            // the most: the most may be a delay that puts every structure it does not place
            // in parity (a RAID 6 with two members absent reads like a RAID 0 of the rest in
            // many rows).
            if (c.anchorsAgreeing >= plain.anchorsAgreeing * 1.05 + 2 &&
                c.anchorsAgreeing > delayed.anchorsAgreeing) {
                if (delayed.anchorsAgreeing > 0) {
                    tiedDelays_.push_back({delayed, unplacedDelayed, kind});
                }
                delayed = c;
                unplacedDelayed = free;
            } else if (c.anchorsAgreeing >= plain.anchorsAgreeing) {
                tiedDelays_.push_back({c, free, kind});
            }
        }
        if (delayed.anchorsAgreeing > 0) {
            pending_.push_back({delayed, unplacedDelayed, kind});
        }
        pending_.push_back({plain, unplaced, kind});
    }
    // Symmetric and asymmetric layouts of one direction keep parity in the same slots and
    // differ in the order of a row's data only: each is also read with the members where the
    // other puts them. The assignment follows the structures it counts, and where parity
    // holds a copy of a block on an absent member, the copy speaks for a slot that holds data
    // in one layout and parity in the other.
    for (int li = 0; li < layoutCount && layoutCount == 4; ++li) {
        const Pending& own = plains[static_cast<std::size_t>(li)];
        const Pending& sibling = plains[static_cast<std::size_t>(li ^ 1)];
        if (own.base.anchorsAgreeing <= 0 || sibling.base.anchorsAgreeing <= 0 ||
            own.base.order == sibling.base.order) {
            continue;
        }
        Candidate c = own.base;
        c.order = sibling.base.order;
        CountAnchors(c, kind);
        pending_.push_back({c, sibling.unplaced, kind});
    }
    if (kind.level == 5) {
        PlaceByRotation(kind, block, dataStart);
    }
    if (kind.level == 6 && kind.missing == 0) {
        PlaceByQ(kind, block, dataStart);
    }
    if (kind.level == 6 && kind.missing > 0) {
        PlaceByParityPairs(kind, block, dataStart);
    }
}

// Where Q sits, from the members' XOR: on a complete RAID 6 it is the row's Q, so with the
// block size and delay right each phase of rows shows one member holding Q, a different one
// each phase, which orders every member (few structures may place any: Btrfs maps its nodes
// through its own chunk tree). Data order within the row is left to the structures read
// through each layout.
void Search::PlaceByQ(const Kind& kind, std::uint32_t block, std::uint64_t dataStart) {
    const int slots = kind.slots;
    if (!parity_.QRotates() || slots > 32) {
        return;
    }
    const EmptyRows& table = EmptyRowsFor(block, dataStart, false);
    if (table.qHolders.empty()) {
        return;
    }
    std::vector<Candidate> fits;
    for (std::uint32_t delay = 1; delay <= kMostParityDelay; ++delay) {
        std::vector<std::vector<int>> votes(slots, std::vector<int>(slots, 0));
        std::vector<int> seen(slots, 0);
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            if (table.qHolders[i] == 0) {
                continue;
            }
            const int phase = static_cast<int>((table.rows[i] / delay) % slots);
            ++seen[phase];
            for (int m = 0; m < slots; ++m) {
                votes[phase][m] += (table.qHolders[i] >> m) & 1;
            }
        }
        // Each phase: one member holds Q in all but a few of its rows (two data blocks alike
        // may hide it), every other member in hardly any.
        std::vector<int> holder(slots, -1);
        std::uint32_t used = 0;
        bool told = true;
        for (int phase = 0; phase < slots && told; ++phase) {
            int best = 0;
            for (int m = 1; m < slots; ++m) {
                best = votes[phase][m] > votes[phase][best] ? m : best;
            }
            int next = 0;
            for (int m = 0; m < slots; ++m) {
                next = m != best ? std::max(next, votes[phase][m]) : next;
            }
            told = seen[phase] >= 4 && votes[phase][best] * 10 >= seen[phase] * 9 &&
                   next * 10 <= seen[phase] && (used & (1u << best)) == 0;
            used |= 1u << best;
            holder[phase] = best;
        }
        if (!told) {
            continue;
        }
        for (const bool left : {true, false}) {
            std::vector<int> order(slots, -1);
            for (int phase = 0; phase < slots; ++phase) {
                // P sits at slot n-1-phase (left) or phase (right), Q in the slot after it.
                const int qSlot = left ? (slots - phase) % slots : (phase + 1) % slots;
                order[qSlot] = holder[phase];
            }
            AddBothDataOrders(fits, 6, left, block, dataStart, delay, order);
        }
    }
    // A block size twice the right one fits with half the delay: both are put forward, and
    // the structures read through them decide.
    if (fits.empty() || fits.size() > 8) {
        return;
    }
    AddRotationFits(fits, kind,
                    "The members' XOR shows which member holds each row's Q: one member for each "
                    "phase of the rotation");
}

// Whether the empty sectors are worth reading for where parity sits: the structures place few
// members at this block size and data start (few structures, or many that all lie in the
// first rows, as XFS keeps its metadata together, and so say nothing of a delay), and the
// direction and data order can then be told by structures read through the readings, or by
// the anchors where there are enough.
bool Search::RotationWorthReading(const Kind& kind, std::uint32_t block,
                                  std::uint64_t dataStart) const {
    double lead = 0;
    bool leadPlacesAll = false;
    for (const Pending& p : pending_) {
        if (p.base.blockSectors == block && p.base.dataStart == dataStart &&
            p.base.anchorsAgreeing >= lead) {
            leadPlacesAll = p.base.anchorsAgreeing > lead ? p.unplaced.empty()
                                                          : leadPlacesAll || p.unplaced.empty();
            lead = p.base.anchorsAgreeing;
        }
    }
    return !(lead >= kFewAnchors && leadPlacesAll) && (Verifiable() || lead >= kFewAnchors) &&
           kind.slots <= 16;
}

// For one parity delay, per phase of the rotation: the sampled rows of that phase, and for
// each member the rows where it is empty beside another's data (so holds no parity there).
PhaseExclusions::PhaseExclusions(const EmptyRows& table, std::uint32_t delay, int slots)
    : against(slots, std::vector<int>(slots, 0)), seen(slots, 0) {
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const int phase = static_cast<int>((table.rows[i] / delay) % slots);
        ++seen[phase];
        for (int m = 0; m < slots; ++m) {
            against[phase][m] += (table.excluded[i] >> m) & 1;
        }
    }
}

// Where parity sits, from empty blocks: a parity block is empty only where its whole row is,
// so a member whose block is empty in a row that holds data is not that row's parity. With the
// rotation's direction and delay right, each phase of rows leaves one member never empty
// there, a different one each phase: the member of that phase's parity slot, which orders
// every member. It places members where few structures do (exFAT keeps contiguous files out
// of its FAT) and sees a parity delay that no structure reaches. Data order within the row
// (symmetric or asymmetric) is left to the structures read through both.
void Search::PlaceByRotation(const Kind& kind, std::uint32_t block, std::uint64_t dataStart) {
    const int slots = kind.slots;
    if (!RotationWorthReading(kind, block, dataStart)) {
        return;
    }
    const EmptyRows& table = EmptyRowsFor(block, dataStart, kind.absent);
    if (table.rows.size() < static_cast<std::size_t>(4 * slots)) {
        return;
    }
    // A parity sector is empty where its data sectors cancel (two alike): a few exclusions of
    // the parity member are forgiven, where the next fewest are clearly more.
    std::vector<Candidate> fits;
    for (std::uint32_t delay = 1; delay <= kMostParityDelay; ++delay) {
        const PhaseExclusions phases(table, delay, slots);
        const auto& against = phases.against;
        const auto& seen = phases.seen;
        for (const bool left : {true, false}) {
            std::vector<int> order(slots, -1);
            std::uint32_t used = 0;
            int undecided = -1;
            bool one = true;
            for (int phase = 0; phase < slots && one; ++phase) {
                // The phase's parity member is all but never excluded; the next fewest
                // exclusions are clearly more (a data member full of data is excluded
                // seldom too, but not that seldom).
                int clean = 0;
                for (int m = 1; m < slots; ++m) {
                    clean = against[phase][m] < against[phase][clean] ? m : clean;
                }
                int next = std::numeric_limits<int>::max();
                for (int m = 0; m < slots; ++m) {
                    next = m != clean ? std::min(next, against[phase][m]) : next;
                }
                const bool told =
                    seen[phase] >= 4 && against[phase][clean] <= ParityAllowance(seen[phase]) &&
                    next >= 3 * against[phase][clean] + 3 && (used & (1u << clean)) == 0;
                if (told) {
                    used |= 1u << clean;
                    order[left ? slots - 1 - phase : phase] = clean < n_ ? clean : -1;
                } else {
                    // One phase of few rows may be left to the member no other phase took.
                    one = undecided < 0;
                    undecided = phase;
                }
            }
            if (one && undecided >= 0) {
                int rest = 0;
                while ((used >> rest) & 1) {
                    ++rest;
                }
                one = seen[undecided] >= 1 && against[undecided][rest] == 0;
                order[left ? slots - 1 - undecided : undecided] = rest < n_ ? rest : -1;
            }
            if (!one) {
                continue;
            }
            AddBothDataOrders(fits, kind.level, left, block, dataStart, delay, order);
        }
    }
    // Each phase's parity member is the same whichever way the rotation runs (the direction
    // only names its slot): both directions fit, the structures read through them decide.
    // More than one delay fits: the empty blocks do not tell, and nothing is added.
    if (fits.empty() || fits.size() > 4) {
        return;
    }
    AddRotationFits(fits, kind,
                    "Empty sectors place the parity: no member holds it in a row where its sector "
                    "is empty and another's at the same offset is not. That leaves one parity "
                    "member for each phase of the rotation");
}

// Where P and Q sit, from empty blocks, on a RAID 6 with members absent (no XOR to show Q):
// in each phase of the rotation P and Q sit in two neighbouring slots, so each member is
// parity in two neighbouring phases, and in those it is all but never empty beside another's
// data. A member's slot is where that costs it fewest rows, clearly fewer than anywhere else;
// the absent members take the slots left.
void Search::PlaceByParityPairs(const Kind& kind, std::uint32_t block, std::uint64_t dataStart) {
    const int slots = kind.slots;
    if (!RotationWorthReading(kind, block, dataStart)) {
        return;
    }
    const EmptyRows& table = EmptyRowsFor(block, dataStart, false);
    if (table.rows.size() < static_cast<std::size_t>(4 * slots)) {
        return;
    }
    // A member full of data is seldom empty anywhere, and so hardly told from the slot beside
    // its own: where no reading has every member told, one member may be left to the slot the
    // assignment gives it (the structures read through the reading judge it).
    std::vector<Candidate> fits;
    for (int untold = 0; untold <= 1 && fits.empty(); ++untold) {
        fits = ParityPairFits(kind, block, dataStart, untold);
    }
    if (fits.empty() || fits.size() > 4) {
        return;
    }
    AddRotationFits(fits, kind,
                    "Empty sectors place P and Q: no member holds them in a row where its sector "
                    "is empty and another's at the same offset is not. That leaves one pair of "
                    "neighbouring slots for each member");
}

// The readings PlaceByParityPairs puts forward, with at most `untold` members whose slot is
// not clearly the cheapest, both data orders of each.
std::vector<Candidate> Search::ParityPairFits(const Kind& kind, std::uint32_t block,
                                              std::uint64_t dataStart, int untold) {
    const int slots = kind.slots;
    const EmptyRows& table = EmptyRowsFor(block, dataStart, false);
    std::vector<Candidate> fits;
    for (std::uint32_t delay = 1; delay <= kMostParityDelay; ++delay) {
        const PhaseExclusions phases(table, delay, slots);
        for (const bool left : {true, false}) {
            // Slot s holds P in one phase and Q in the phase after P's slot moves on.
            auto parityPhases = [&](int slot) {
                return left ? std::array{slots - 1 - slot, (slots - slot) % slots}
                            : std::array{slot, (slot + slots - 1) % slots};
            };
            std::vector<std::vector<double>> weight(slots, std::vector<double>(slots, 0));
            std::vector<std::vector<int>> rowsOf(slots, std::vector<int>(slots, 0));
            for (int m = 0; m < n_; ++m) {
                for (int slot = 0; slot < slots; ++slot) {
                    for (const int phase : parityPhases(slot)) {
                        weight[m][slot] -= phases.against[phase][m];
                        rowsOf[m][slot] += phases.seen[phase];
                    }
                }
            }
            const std::vector<int> slotOf = Assign(weight, slots);
            std::vector<int> order(slots, -1);
            bool placed = true;
            int spare = untold;
            for (int m = 0; m < n_ && placed; ++m) {
                const int slot = slotOf[m];
                const double cost = -weight[m][slot];
                double next = std::numeric_limits<double>::max();
                for (int other = 0; other < slots; ++other) {
                    next = other != slot ? std::min(next, -weight[m][other]) : next;
                }
                placed = rowsOf[m][slot] >= 8 && cost <= ParityAllowance(rowsOf[m][slot]);
                if (placed && next < 3 * cost + 3) {
                    placed = spare-- > 0;
                }
                order[slot] = m;
            }
            if (placed) {
                AddBothDataOrders(fits, 6, left, block, dataStart, delay, order);
            }
        }
    }
    return fits;
}

// Readings whose member order a rotation gave, put forward with how it was found.
void Search::AddRotationFits(std::vector<Candidate>& fits, const Kind& kind,
                             const std::string& how) {
    for (Candidate& c : fits) {
        CountAnchors(c, kind);
        c.rotationPlaced = true;
        c.evidence.push_back(how +
                             (c.parityDelay > 1
                                  ? ", which moves every " + std::to_string(c.parityDelay) + " rows"
                                  : std::string()) +
                             ", and so the order of the members.");
        AddOrders(c, {}, kind);
    }
}

// The anchors a candidate puts where they say they belong, each claim once.
void Search::CountAnchors(Candidate& c, const Kind& kind) const {
    const ArrayMapping mapping = c.Mapping();
    std::vector<char> usable(claimCount_, 0);
    std::vector<char> held(claimCount_, 0);
    std::vector<char> echoed(claimCount_, 0);
    std::vector<char> pinned(c.order.size(), 0);
    for (std::size_t i = 0; i < scan_.anchors.size(); ++i) {
        const Anchor& a = scan_.anchors[i];
        if ((a.member >= n_ && !kind.absent) || echo_[i] || a.memberSector < c.dataStart) {
            continue;
        }
        const int member = a.member < n_ ? a.member : -1;
        const auto slot = std::find(c.order.begin(), c.order.end(), member) - c.order.begin();
        if (slot == static_cast<std::ptrdiff_t>(c.order.size())) {
            continue;
        }
        const std::uint64_t inArea = a.memberSector - c.dataStart;
        const std::uint64_t row = inArea / c.blockSectors;
        const RowPlan plan = mapping.Plan(row);
        const bool parity = slot == plan.pMember || slot == plan.qMember;
        for (int d = 0; d < plan.dataCount; ++d) {
            if (plan.DataMember(d) != slot && !parity) {
                continue;
            }
            const std::uint64_t at =
                (row * static_cast<std::uint64_t>(plan.dataCount) + static_cast<std::uint64_t>(d)) *
                    c.blockSectors +
                inArea % c.blockSectors;
            const bool here = at == a.volumeSector[0] || (a.places > 1 && at == a.volumeSector[1]);
            if (parity) {
                echoed[claimOf_[i]] |=
                    here && c.order[plan.DataMember(d)] < 0 && member >= 0 && !kind.absent;
                continue;
            }
            usable[claimOf_[i]] = 1;
            if (here) {
                held[claimOf_[i]] = 1;
                pinned[static_cast<std::size_t>(slot)] = 1;
            }
        }
    }
    c.anchorsUsable = static_cast<double>(std::count(usable.begin(), usable.end(), 1));
    c.anchorsAgreeing = static_cast<double>(std::count(held.begin(), held.end(), 1));
    c.anchorsEchoed = 0;
    for (std::size_t k = 0; k < echoed.size(); ++k) {
        if (echoed[k] != 0 && held[k] == 0) {
            c.anchorsEchoed += 1;
            c.anchorsUsable -= usable[k] != 0 ? 1 : 0;
        }
    }
    c.anchoredSlots = static_cast<int>(std::count(pinned.begin(), pinned.end(), 1));
}

// One layout and parity delay: members go to the slots their anchors agree on most. Anchors
// that this geometry puts in a parity block are left out, for and against: on RAID 5 the
// parity of a row of like structures keeps their magic numbers, UUIDs and even CRCs at a
// made-up position. The assignment is made again without them until it settles.
bool Search::PlaceLayout(const Kind& kind, std::uint32_t block, std::uint64_t dataStart,
                         ParityLayout layout, std::uint32_t delay,
                         const std::vector<Placed>& placed, const std::vector<Seen>& seen,
                         Candidate& c, std::vector<int>& unplaced) const {
    const int members = kind.slots;
    const ArrayMapping mapping = RowMapping(kind.level, layout, kind.slots, delay);
    std::vector<int> slotOfPlaced(placed.size());
    std::vector<std::uint64_t> phaseOfPlaced(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        slotOfPlaced[i] = mapping.Plan(placed[i].row).DataMember(placed[i].dataIndex);
        phaseOfPlaced[i] = (placed[i].row / delay) % kind.slots;
    }
    // Anchors of each member at a row: whether the member is that row's parity depends on
    // the member's slot, which the assignment decides.
    std::vector<std::map<std::uint64_t, int>> parityRowsOf(members);
    std::vector<int> slotOf(members, 0);
    std::vector<std::vector<double>> weight;
    auto inParity = [&](int member, std::uint64_t row) {
        const RowPlan r = mapping.Plan(row);
        return r.pMember == slotOf[member] || r.qMember == slotOf[member];
    };
    // A structure found alike on two members at one sector is a block and its parity's copy
    // (the rest of the row empty there): where the structures place the members equally well
    // either way, the member whose copy the row's parity explains goes to that parity slot.
    constexpr double kEchoTieBreak = 1e-3;
    bool first = true;
    for (int round = 0; round < 3; ++round) {
        weight.assign(members, std::vector<double>(kind.slots, 0));
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (const int parity = mapping.Plan(placed[i].row).pMember;
                placed[i].weight < 1 && parity >= 0) {
                weight[placed[i].member][parity] += kEchoTieBreak * placed[i].weight;
            }
            if (!first && inParity(placed[i].member, placed[i].row)) {
                continue;
            }
            weight[placed[i].member][slotOfPlaced[i]] += placed[i].weight;
        }
        const std::vector<int> next = Assign(weight, members);
        if (!first && next == slotOf) {
            break;
        }
        slotOf = next;
        first = false;
    }
    // A structure in this geometry's parity is excused where its position is made up (the
    // parity of several); one whose sector fits its claim is a real structure left
    // unexplained, unless it is the copy parity holds of its row's lone data block and that
    // block lies on an absent member, where nothing else shows it.
    std::vector<int> memberAt(kind.slots, -1);
    for (int m = 0; m < members; ++m) {
        memberAt[slotOf[m]] = m < n_ || kind.absent ? m : -1; // the XOR member shows its slot
    }
    std::vector<char> echoed(claimCount_, 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (memberAt[slotOfPlaced[i]] < 0 && placed[i].member < n_ &&
            inParity(placed[i].member, placed[i].row)) {
            echoed[placed[i].claim] = 1;
        }
    }
    std::vector<char> claimed(claimCount_, 0);
    std::size_t claims = 0;
    for (const Seen& s : seen) {
        char& flag = claimed[claimOf_[s.anchor]];
        if (!flag && (s.consistent || !inParity(s.member, s.row))) {
            flag = 1;
            ++claims;
        }
    }
    std::vector<char> held(claimCount_, 0);
    std::size_t helds = 0;
    // Row phases run below the slot count: a flag per member and phase.
    std::vector<char> phases(static_cast<std::size_t>(members) * kind.slots, 0);
    std::vector<double> own(members, 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        if (slotOf[p.member] == slotOfPlaced[i] && !inParity(p.member, p.row)) {
            helds += held[p.claim] ? 0 : 1;
            held[p.claim] = 1;
            phases[static_cast<std::size_t>(p.member) * kind.slots + phaseOfPlaced[i]] = 1;
            own[p.member] += p.weight;
        }
    }
    c = Candidate();
    c.level = kind.level;
    c.layout = layout;
    c.blockSectors = block;
    c.dataStart = dataStart;
    c.parityDelay = delay;
    c.order.assign(kind.slots, -1);
    c.anchorsUsable = static_cast<double>(claims);
    std::vector<char> rowPhases(kind.slots, 0);
    unplaced.clear();
    for (int m = 0; m < members; ++m) {
        const int slot = slotOf[m];
        c.order[slot] = m < n_ ? m : -1;
        if (own[m] > 0) {
            ++c.anchoredSlots;
            for (int phase = 0; phase < kind.slots; ++phase) {
                rowPhases[phase] |= phases[static_cast<std::size_t>(m) * kind.slots + phase];
            }
        } else {
            unplaced.push_back(slot);
        }
    }
    c.layoutRows = static_cast<int>(std::count(rowPhases.begin(), rowPhases.end(), 1));
    c.anchorsAgreeing = static_cast<double>(helds);
    for (std::size_t k = 0; k < echoed.size(); ++k) {
        if (echoed[k] != 0 && held[k] == 0) {
            c.anchorsEchoed += 1;
            c.anchorsUsable -= 1;
        }
    }
    return c.anchorsAgreeing > 0;
}

bool Search::Verifiable() const {
    return !scan_.headers.btrfs.empty() || !scan_.headers.exfat.empty() ||
           !scan_.headers.fat.empty() || !scan_.headers.ntfs.empty() || !scan_.headers.ext.empty();
}

void Search::VerifyCandidate(Candidate& c) const {
    if (c.verified) {
        return;
    }
    const VolumeView view(samples_, n_, c);
    const Verification v = VerifyThrough(view, scan_.headers);
    c.verifyChecked = v.checked;
    c.verifyPassed = v.passed;
    c.verified = true;
}

// The members of the open slots go where the filesystem's own links lead: the structures read
// through the geometry so far first need some open slot, and of the members left the one whose
// data there checks out best takes it. Filesystems with few self-locating structures (exFAT
// keeps contiguous files out of its FAT) are placed this way, one link at a time, where
// trying every order would cost thousands of readings. Where members tie (a parity block's
// echo of a lone structure reads as well as the structure), each is followed to the end, a
// few times over, and the better ending kept.
Candidate Search::Walk(Candidate c, const std::vector<int>& open, std::vector<int>& left) const {
    std::vector<int> pool;
    for (int slot : open) {
        pool.push_back(c.order[slot]);
        c.order[slot] = VolumeView::kUnsettled;
    }
    int branches = kWalkBranches;
    c = WalkFrom(std::move(c), pool, branches);
    // Slots no structure reached keep the members left, in the order they came; the caller
    // tries their other orders.
    left.clear();
    for (int slot = 0; slot < c.Slots(); ++slot) {
        if (c.order[slot] == VolumeView::kUnsettled) {
            left.push_back(slot);
        }
    }
    std::vector<int> rest = pool; // absent slots all hold -1: remove one at a time
    for (int slot : open) {
        const auto placed = std::find(rest.begin(), rest.end(), c.order[slot]);
        if (placed != rest.end()) {
            rest.erase(placed);
        }
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        c.order[left[i]] = rest[i];
    }
    // One slot at a time can go wrong where a later link would have told: any two members of
    // the slots the links reached change places while that makes more of the structures check
    // out. (The slots left are the caller's to order.)
    std::vector<int> reached;
    for (int slot : open) {
        if (std::find(left.begin(), left.end(), slot) == left.end()) {
            reached.push_back(slot);
        }
    }
    auto scoreOf = [&](const Candidate& trial) {
        const VolumeView view(samples_, n_, trial);
        const Verification v = VerifyThrough(view, scan_.headers);
        return 2 * v.passed - v.checked;
    };
    int best = scoreOf(c);
    for (bool better = best >= 3; better;) {
        better = false;
        for (std::size_t i = 0; i < reached.size(); ++i) {
            for (std::size_t j = i + 1; j < reached.size(); ++j) {
                std::swap(c.order[reached[i]], c.order[reached[j]]);
                const int score = scoreOf(c);
                if (score > best) {
                    best = score;
                    better = true;
                } else {
                    std::swap(c.order[reached[i]], c.order[reached[j]]);
                }
            }
        }
    }
    return c;
}

Candidate Search::WalkFrom(Candidate c, std::vector<int> pool, int& branches) const {
    auto scoreOf = [&](const Candidate& trial) {
        const VolumeView view(samples_, n_, trial);
        const Verification v = VerifyThrough(view, scan_.headers);
        return 2 * v.passed - v.checked;
    };
    while (!pool.empty()) {
        int slot = -1;
        {
            const VolumeView probe(samples_, n_, c);
            VerifyThrough(probe, scan_.headers);
            slot = probe.FirstWantedSlot();
        }
        if (slot < 0) {
            break;
        }
        std::vector<int> scores;
        for (int member : pool) {
            c.order[slot] = member;
            scores.push_back(scoreOf(c));
        }
        const int best = *std::max_element(scores.begin(), scores.end());
        std::vector<std::size_t> tied;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (scores[i] == best) {
                tied.push_back(i);
            }
        }
        if (tied.size() > 1 && best > 0 && branches > 0) {
            Candidate chosen;
            int chosenScore = 0;
            for (std::size_t k = 0; k < tied.size() && k < 3; ++k) {
                --branches;
                Candidate next = c;
                next.order[slot] = pool[tied[k]];
                std::vector<int> rest = pool;
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(tied[k]));
                Candidate ending = WalkFrom(std::move(next), std::move(rest), branches);
                const int score = scoreOf(ending);
                if (k == 0 || score > chosenScore) {
                    chosen = std::move(ending);
                    chosenScore = score;
                }
            }
            return chosen;
        }
        c.order[slot] = pool[tied[0]];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(tied[0]));
    }
    return c;
}

bool ParityClean(const Candidate& c) {
    return c.parityEmpty <= ParityAllowance(c.parityRows);
}

// Parity empty beside data in a fifth of the rows or more is far past what alike data
// sectors cancel: such a reading has its parity on data members, whatever structures it
// places (a wrong delay can place the few a parity block's echo misleads more of).
bool ClearlyUnclean(const Candidate& c) {
    return c.parityRows >= 12 && c.parityEmpty * 5 >= c.parityRows;
}

// Data striped or spanned without parity or copies: nothing a member holds must fit the others.
bool Striped(const Candidate& c) {
    return c.level == 0 || c.level == Candidate::kLinear;
}

// Parity clean where chance would keep it so less than once in 8 million tries, and no search
// weighs nearly that many readings. Each row of empty parity forgiven could have been any of
// the rows, so each costs the log of their count.
bool ParityWitnessed(const Candidate& c) {
    return c.parityRows > 0 && ParityClean(c) &&
           c.parityWitness - c.parityEmpty * std::log(double(c.parityRows)) >= 16;
}

// The structures a reading places, for ranking: a tenth less where its parity is clearly on
// data members, so that a clean reading placing nearly as many goes before it; and with the
// copies its parity holds of them where that parity is witnessed, as a reading without parity
// counts those copies among the structures it places (a RAID 6 with two members absent reads
// like a RAID 0 of the rest wherever the copies lie in the members' first data slot).
double Weighed(const Candidate& c) {
    if (ClearlyUnclean(c)) {
        return 0.9 * c.anchorsAgreeing;
    }
    return ParityWitnessed(c) ? c.anchorsAgreeing + c.anchorsEchoed : c.anchorsAgreeing;
}

// Delays that place the structures as well as the plain reading (they all lie in rows where
// the parity sits alike) are judged by the empty sectors: a delay under which no row's parity
// is empty beside data, judged on the slots the structures place, is put forward too.
void Search::AddTiedDelays(double lead) {
    std::map<std::tuple<int, int, std::uint32_t, std::uint64_t, int>, std::vector<Pending>> groups;
    for (Pending& p : tiedDelays_) {
        if (p.base.anchorsAgreeing < 0.5 * lead) {
            continue;
        }
        std::uint32_t placedSlots = 0;
        for (int slot = 0; slot < p.base.Slots(); ++slot) {
            placedSlots |= std::find(p.unplaced.begin(), p.unplaced.end(), slot) == p.unplaced.end()
                               ? 1u << slot
                               : 0;
        }
        CountParityEmpty(p.base, placedSlots);
        if (p.base.parityRows < 6 || !ParityClean(p.base)) {
            continue;
        }
        groups[{p.kind.level, p.kind.slots, p.base.blockSectors, p.base.dataStart,
                static_cast<int>(p.base.layout)}]
            .push_back(p);
    }
    for (auto& [key, ties] : groups) {
        std::stable_sort(ties.begin(), ties.end(), [](const Pending& a, const Pending& b) {
            return a.base.parityEmpty != b.base.parityEmpty
                       ? a.base.parityEmpty < b.base.parityEmpty
                       : a.base.anchorsAgreeing > b.base.anchorsAgreeing;
        });
        for (std::size_t i = 0; i < ties.size() && i < 2; ++i) {
            Pending& p = ties[i];
            p.base.evidence.push_back(
                "The structures lie where a parity moving every " +
                std::to_string(p.base.parityDelay) +
                " rows puts them as well as one moving every row; under this delay the parity "
                "is empty beside data in " +
                std::to_string(p.base.parityEmpty) + " of " + std::to_string(p.base.parityRows) +
                " rows with empty sectors.");
            AddWithPermutations(p.base, p.unplaced, p.kind);
        }
    }
}

void Search::AddWithPermutations(Candidate base, const std::vector<int>& unplacedSlots,
                                 const Kind& kind) {
    // Where few structures place the members (and a parity block's echo of one may have
    // taken its place), or too many are left for every order, the links decide.
    const bool fewAnchors = base.anchorsAgreeing < kFewAnchors;
    if (Verifiable() && (fewAnchors || unplacedSlots.size() > kMaxPermutedMembers)) {
        std::vector<int> open = unplacedSlots;
        // A RAID 0 has no parity to echo a structure: what places a member stands.
        if (fewAnchors && kind.level != 0) {
            open.resize(base.order.size());
            std::iota(open.begin(), open.end(), 0);
        }
        std::vector<int> left;
        Candidate walked = Walk(base, open, left);
        walked.linkedSlots = static_cast<int>(open.size() - left.size());
        // With members absent a block is rebuilt from its whole row, so the links cannot be
        // followed one slot at a time; where they led nowhere, every order is read instead.
        // With three or four slots a parity block often equals a data block outright (the
        // rest of its row empty), and the links may follow the copy: every order is read.
        if (fewAnchors && kind.missing > 0 && open.size() <= kMaxPermutedMembers) {
            const VolumeView view(samples_, n_, walked);
            const Verification v = VerifyThrough(view, scan_.headers);
            if (2 * v.passed - v.checked <= 0) {
                AddOrders(base, open, kind);
            }
        } else if (fewAnchors && kind.level != 0 && open.size() <= 4) {
            AddOrders(base, open, kind);
        }
        AddOrders(walked, left, kind);
    }
    AddOrders(base, unplacedSlots, kind);
}

// Where the members as the structures place them put parity on sectors empty beside data, a
// member the structures seemed to place is elsewhere (structures in the first rows alone say
// little). Every order of up to eight members is tried: those whose parity is empty beside
// data in no more rows than forgiven, or in clearly fewer than the structures' order, and
// that place the structures as well are put forward, the best three by the filesystem's
// structures read through them, then continuity.
void Search::AddCleanOrders(const Candidate& base, const Kind& kind) {
    // Only where structures placed the members: where they are few, the links and the empty
    // sectors' rotation order them already.
    constexpr int kMostReordered = 8;
    if ((kind.level != 5 && kind.level != 6) || base.Slots() > kMostReordered ||
        base.anchorsAgreeing < kFewAnchors) {
        return;
    }
    Candidate probe = base;
    CountParityEmpty(probe);
    if (probe.parityRows < 6 || ParityClean(probe)) {
        return;
    }
    // Clean, or clearly cleaner than the order the structures gave (with members absent from
    // a RAID 6, a present sector cancels against a like one unseen more often).
    const int most = std::max(ParityAllowance(probe.parityRows), (probe.parityEmpty - 3) / 3);
    std::vector<int> members = base.order;
    std::sort(members.begin(), members.end());
    std::vector<Candidate> clean;
    do {
        Candidate c = base;
        c.order = members;
        CountParityEmpty(c, ~0u, most);
        if (c.parityRows < 6 || c.parityEmpty > most) {
            continue;
        }
        CountAnchors(c, kind);
        if (c.anchorsAgreeing >= 0.97 * base.anchorsAgreeing) {
            clean.push_back(std::move(c));
        }
    } while (std::next_permutation(members.begin(), members.end()));
    if (clean.empty() || clean.size() > 720) {
        return;
    }
    const Continuity& table = ContinuityFor(base.blockSectors, base.dataStart, kind.absent);
    for (Candidate& c : clean) {
        if (Verifiable()) {
            VerifyCandidate(c);
        }
        c.continuity = table.Score(c, kind.absent ? n_ : -1, &c.continuityBoundaries);
    }
    std::sort(clean.begin(), clean.end(), [](const Candidate& a, const Candidate& b) {
        const int aScore = 2 * a.verifyPassed - a.verifyChecked;
        const int bScore = 2 * b.verifyPassed - b.verifyChecked;
        if (aScore != bScore) {
            return aScore > bScore;
        }
        if (a.anchorsAgreeing != b.anchorsAgreeing) {
            return a.anchorsAgreeing > b.anchorsAgreeing;
        }
        return a.continuity > b.continuity;
    });
    for (std::size_t i = 0; i < clean.size() && i < 3; ++i) {
        clean[i].evidence.push_back(
            "The members are ordered so that the parity is empty beside data in " +
            std::to_string(clean[i].parityEmpty) + " of " + std::to_string(clean[i].parityRows) +
            " rows with empty sectors, against " + std::to_string(probe.parityEmpty) +
            " in the order the structures alone suggest.");
        found_.push_back(clean[i]);
    }
}

// The candidate with the members of `unplacedSlots` in every order (up to a few hundred):
// the filesystem's structures read through each choose, continuity breaks ties, and the three
// best are kept, so that orders nothing tells apart stay visible as alternatives.
void Search::AddOrders(Candidate base, const std::vector<int>& unplacedSlots, const Kind& kind) {
    const Continuity& table = ContinuityFor(base.blockSectors, base.dataStart, kind.absent);
    const int xorMember = kind.absent ? n_ : -1; // RAID 6's absent slots are skipped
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
    // Where the filesystem has structures to read through the geometry, they choose the
    // order of the members no anchor placed; continuity breaks ties.
    if (Verifiable() && tried.size() <= 720) {
        for (Candidate& c : tried) {
            VerifyCandidate(c);
        }
    }
    // Then the orders that put no row's parity on a member empty beside data. Only clean or
    // not matters here: counting stops where no order could be clean any more (the kept
    // candidates are counted in full later).
    if (!base.unanchored) {
        for (Candidate& c : tried) {
            JudgeParity(c);
        }
    }
    std::sort(tried.begin(), tried.end(), [](const Candidate& a, const Candidate& b) {
        const int aScore = 2 * a.verifyPassed - a.verifyChecked;
        const int bScore = 2 * b.verifyPassed - b.verifyChecked;
        if (aScore != bScore) {
            return aScore > bScore;
        }
        if (ParityClean(a) != ParityClean(b)) {
            return ParityClean(a);
        }
        return a.continuity > b.continuity;
    });
    for (std::size_t i = 0; i < tried.size() && i < 3; ++i) {
        found_.push_back(tried[i]);
    }
}

// Nothing on the members places itself (an unknown filesystem, an encrypted volume, or no
// filesystem at all): the candidates are the plain readings of each kind and block size,
// from sector 0 and from where the data seems to begin, the members ordered by how data runs
// on across block boundaries (every order where there are few members, else as given). They
// are guesses, and say so.
void Search::Unanchored(const Kind& kind) {
    std::vector<std::uint64_t> starts = {0};
    if (const std::uint64_t first = FirstWrittenSector(); first > 0) {
        starts.push_back(first);
    }
    const int layoutCount = kind.level == 0 ? 1 : 4;
    for (std::uint32_t block = 8; block <= 4096; block *= 2) {
        for (std::uint64_t start : starts) {
            for (int li = 0; li < layoutCount; ++li) {
                if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed) != 0) {
                    return;
                }
                Candidate c;
                c.level = kind.level;
                c.layout = kLayouts[li];
                c.blockSectors = block;
                c.dataStart = start;
                c.order.resize(kind.slots);
                std::vector<int> slots(kind.slots);
                std::iota(slots.begin(), slots.end(), 0);
                for (int slot = 0; slot < kind.slots; ++slot) {
                    c.order[slot] = slot < n_ ? slot : -1;
                }
                c.unanchored = true;
                AddOrders(c, kind.slots <= kMaxUnanchoredOrders ? slots : std::vector<int>{}, kind);
            }
        }
    }
}

// The first sector where some member holds anything but zeros.
std::uint64_t Search::FirstWrittenSector() const {
    std::uint64_t first = ~std::uint64_t{0};
    for (int m = 0; m < n_; ++m) {
        for (std::size_t s = 0; s < samples_.Spans().size(); ++s) {
            const SampleSpan& span = samples_.Spans()[s];
            if (span.firstSector >= first) {
                break;
            }
            const auto& bytes = samples_.SpanBytes(m, s);
            const auto nonZero = std::find_if(bytes.data(), bytes.data() + bytes.size(),
                                              [](std::byte b) { return b != std::byte{0}; });
            if (nonZero != bytes.data() + bytes.size()) {
                first = std::min<std::uint64_t>(
                    first,
                    span.firstSector + static_cast<std::uint64_t>(nonZero - bytes.data()) / 512);
                break;
            }
        }
    }
    return first == ~std::uint64_t{0} ? 0 : first;
}

std::vector<Candidate> Search::Run(int maxCandidates) {
    for (const Kind& kind : Kinds()) {
        SearchKind(kind);
    }
    if (scan_.anchors.empty()) {
        for (const Kind& kind : Kinds()) {
            Unanchored(kind);
        }
    }
    // Orders of unplaced members are tried only where the anchors leave the candidate in the
    // running: the rest cannot rise above the leaders, however their members are ordered.
    double lead = 0;
    for (const Pending& p : pending_) {
        lead = std::max(lead, p.base.anchorsAgreeing);
    }
    AddTiedDelays(lead);
    for (Pending& p : pending_) {
        if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed) != 0) {
            break;
        }
        if (p.base.anchorsAgreeing >= 0.5 * lead) {
            AddWithPermutations(p.base, p.unplaced, p.kind);
        }
        if (p.base.anchorsAgreeing >= 0.9 * lead) {
            AddCleanOrders(p.base, p.kind);
        }
    }
    // Clean or not is all the ranking needs; the candidates shown are counted in full below.
    for (Candidate& c : found_) {
        if (c.anchorsAgreeing >= 0.5 * lead && !c.unanchored) {
            JudgeParity(c);
        }
    }
    std::vector<Candidate> ranked = found_;
    // Anchor counts within a few percent of each other are a tie (a stray structure or two
    // must not decide); then the share of slots the anchors place, then continuity.
    double most = 0;
    for (const Candidate& c : ranked) {
        most = std::max(most, c.anchorsAgreeing);
    }
    const double bucket = std::max(1.0, most * 0.03);
    const double astray = std::max(8.0, most * 0.03);
    std::sort(
        ranked.begin(), ranked.end(), [bucket, astray](const Candidate& a, const Candidate& b) {
            const double aBucket = std::floor(Weighed(a) / bucket);
            const double bBucket = std::floor(Weighed(b) / bucket);
            if (aBucket != bBucket) {
                return aBucket > bBucket;
            }
            // A reading whose parity is empty beside data puts parity on a data member.
            if (ParityClean(a) != ParityClean(b)) {
                return ParityClean(a);
            }
            // As many structures placed: the fewer left where this geometry cannot explain them.
            // A RAID 0 reading of a RAID 5 with a member absent places the rows it shares with it
            // as well, but leaves the parity blocks' echoes of structures unexplained.
            const double aAstray = std::floor((a.anchorsUsable - a.anchorsAgreeing) / astray);
            const double bAstray = std::floor((b.anchorsUsable - b.anchorsAgreeing) / astray);
            if (aAstray != bAstray) {
                return aAstray < bAstray;
            }
            // A reading without parity against one whose parity kept off the empty sectors of
            // more rows than chance would allow: a RAID 5 with its parity on the absent member
            // in the rows the structures lie in reads there as a RAID 0 of the rest.
            if (Striped(a) != Striped(b) && ParityWitnessed(a) != ParityWitnessed(b)) {
                return ParityWitnessed(a);
            }
            // Equal evidence: the plainer reading first, the array that needs fewer absent
            // members and no parity delay.
            const int aAbsent = static_cast<int>(std::count(a.order.begin(), a.order.end(), -1));
            const int bAbsent = static_cast<int>(std::count(b.order.begin(), b.order.end(), -1));
            if (aAbsent != bAbsent) {
                return aAbsent < bAbsent;
            }
            if ((a.parityDelay > 1) != (b.parityDelay > 1)) {
                return a.parityDelay == 1;
            }
            const double aPinned = double(a.anchoredSlots) / a.Slots();
            const double bPinned = double(b.anchoredSlots) / b.Slots();
            if (aPinned != bPinned) {
                return aPinned > bPinned;
            }
            return a.continuity > b.continuity;
        });
    std::vector<Candidate> unique;
    for (const Candidate& c : ranked) {
        bool seen = false;
        for (const Candidate& u : unique) {
            seen = seen || u.SameGeometry(c);
        }
        if (!seen) {
            unique.push_back(c);
        }
        if (static_cast<int>(unique.size()) >= std::max(maxCandidates, kVerifiedCandidates)) {
            break;
        }
    }
    Verify(unique);
    if (static_cast<int>(unique.size()) > maxCandidates) {
        unique.resize(maxCandidates);
    }
    for (Candidate& c : unique) {
        CountParityEmpty(c);
    }
    Finish(unique);
    return unique;
}

// The final check: each leading candidate assembles the volume from the samples, and the
// filesystem's own structures are read where it says they are. Structures that hold across
// block boundaries outrank anchor counts; candidates they do not tell apart keep their order.
void Search::Verify(std::vector<Candidate>& ranked) const {
    for (Candidate& c : ranked) {
        VerifyCandidate(c);
    }
    auto score = [](const Candidate& c) { return 2 * c.verifyPassed - c.verifyChecked; };
    int best = 0;
    for (const Candidate& c : ranked) {
        best = std::max(best, score(c));
    }
    if (best < 3) {
        return;
    }
    // A structure or two more is no difference: a reading with a member absent reads the rows
    // where that member holds parity exactly as the plainer one does, and an odd structure
    // more or less where they part says little. Such near ties keep the order above.
    // A reading whose parity is clearly on data members counts a bucket lower: where few
    // structures are read (small blocks of exFAT), a wrong order reads a couple more by chance.
    const int margin = std::max(3, best / 32);
    auto bucket = [&](const Candidate& c) {
        return (best - score(c)) / margin + (ClearlyUnclean(c) ? 1 : 0);
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const Candidate& a, const Candidate& b) { return bucket(a) < bucket(b); });
}

void Search::Finish(std::vector<Candidate>& ranked) const {
    if (ranked.empty()) {
        return;
    }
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
        if (c.anchorsAgreeing < best) {
            c.confidence = std::min(c.confidence, 0.5 * c.anchorsAgreeing / best);
        }
        // Where few structures place themselves and links or empty sectors placed the
        // members, the structures read through the reading speak for it: the share that checks
        // out, how clearly no other reading reads as many, and the share of slots placed.
        if (c.verifyChecked >= 8) {
            auto score = [](const Candidate& o) { return 2 * o.verifyPassed - o.verifyChecked; };
            int others = 0;
            for (std::size_t j = 0; j < ranked.size(); ++j) {
                others = j != i ? std::max(others, score(ranked[j])) : others;
            }
            const int own = score(c);
            const double read = double(c.verifyPassed) / c.verifyChecked;
            const double lead = own > 0 ? std::clamp(double(own - others) / own, 0.0, 1.0) : 0;
            const int placedSlots =
                c.rotationPlaced ? c.Slots() : std::max(c.anchoredSlots, c.linkedSlots);
            const double placed = c.Slots() > 0 ? double(placedSlots) / c.Slots() : 0;
            c.confidence = std::max(c.confidence, read * (0.3 + 0.7 * lead) * (0.4 + 0.6 * placed));
        }
        if (!ParityClean(c)) {
            c.confidence *= 0.5;
        }
        c.evidence.push_back(LayoutWords(c) + " of " + std::to_string(c.Slots()) + " members" +
                             Absent(c) + ", " + std::to_string(c.blockSectors) +
                             "-sector blocks, data from sector " + std::to_string(c.dataStart) +
                             ".");
        c.evidence.push_back(std::to_string(static_cast<long long>(c.anchorsAgreeing)) + " of " +
                             std::to_string(static_cast<long long>(c.anchorsUsable)) +
                             " self-locating structures land where they say they belong; they "
                             "place " +
                             std::to_string(c.anchoredSlots) + " of " + std::to_string(c.Slots()) +
                             " slots.");
        if (c.verifyChecked > 0) {
            c.evidence.push_back(std::to_string(c.verifyPassed) + " of " +
                                 std::to_string(c.verifyChecked) +
                                 " filesystem structures read through this geometry check out "
                                 "(checksums and links that span block boundaries).");
        }
        if (c.parityRows >= 6) {
            c.evidence.push_back(
                std::string(ParityClean(c) ? "The parity this geometry places is empty beside data"
                                           : "This geometry puts parity on a data member: it is "
                                             "empty beside data") +
                (c.qJudged ? ", or its Q is not where the members' XOR shows it," : "") + " in " +
                std::to_string(c.parityEmpty) + " of " + std::to_string(c.parityRows) +
                (c.qJudged ? " rows with empty sectors or a Q shown."
                           : " rows with empty sectors."));
        }
        // Parity that keeps off the empty sectors is there to explain, which a reading
        // without parity cannot.
        const auto witnessed = std::find_if(ranked.begin(), ranked.end(), [&](const Candidate& o) {
            return ParityWitnessed(o) &&
                   o.anchorsAgreeing + o.anchorsEchoed >= 0.97 * c.anchorsAgreeing;
        });
        if (Striped(c) && witnessed != ranked.end()) {
            c.confidence *= 0.5;
            c.evidence.push_back(
                "A reading with parity places the structures as well, and its parity is empty "
                "beside data in only " +
                std::to_string(witnessed->parityEmpty) + " of " +
                std::to_string(witnessed->parityRows) +
                " rows with empty sectors: the members present keep off their empty sectors "
                "where that parity lies, as no member of an array without parity does by chance.");
        }
        if (c.unanchored) {
            c.confidence = std::min(c.confidence, 0.05);
            c.evidence.push_back("No structure on the members says where it belongs: this block "
                                 "size, layout and data start are a guess, and the order is "
                                 "chosen by how well data runs on across block boundaries "
                                 "(likeness " +
                                 std::to_string(c.continuity).substr(0, 4) + " over " +
                                 std::to_string(c.continuityBoundaries) + " boundaries).");
        } else if (c.anchoredSlots < c.Slots() - 1 && !c.rotationPlaced) {
            c.evidence.push_back(
                "The order of the members no structure places was chosen by " +
                std::string(c.parityRows >= 6 ? "where the parity can lie and " : "") +
                "how well data runs on across block boundaries (likeness " +
                std::to_string(c.continuity).substr(0, 4) + " over " +
                std::to_string(c.continuityBoundaries) + " boundaries).");
        }
    }
}

} // namespace

std::vector<Candidate> SearchGeometry(const SampleSet& samples, int memberCount,
                                      const AnchorScan& scan, const ParityTest& parity,
                                      const SearchLimits& limits, int maxCandidates) {
    Search search(samples, memberCount, scan, parity, limits);
    return search.Run(maxCandidates);
}

} // namespace orvane::detect
