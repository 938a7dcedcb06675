/*
 * Assembles the data blocks [firstData, endData) of one row over `count` sectors from a RowSource.
 * It works in place over each member's bytes, or in zeroed buffers of its own for absent members.
 * When any sector is erased, parity layouts rebuild it run by run, each run being consecutive
 * sectors with the same erased blocks: by XOR with P, or by solving the P and Q equations. Copy
 * layouts take each sector from the first copy that reads. Sectors that can't be rebuilt go into
 * lost_ as merged runs, and recovered_ counts wanted sectors rebuilt on present members. Assemble
 * sets the row state (first_, count_ and the views) that every other method reads, so it comes
 * first.
 */
#include "orvane/geometry/RowAssembler.h"

#include "orvane/geometry/GaloisField.h"
#include "orvane/geometry/ParityXor.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orvane {

namespace {

// Whether any of count sectors of the view cannot be used.
bool AnyErased(const BlockView& view, std::uint32_t count) {
    // A null data pointer means the member is absent. Otherwise a flag byte of 1 in any of the
    // count sectors marks the block erased.
    return view.data == nullptr ||
           (view.unreadable != nullptr && std::memchr(view.unreadable, 1, count) != nullptr);
}

std::size_t Bytes(std::uint32_t sectors) {
    // Widens to size_t before multiplying, so a large sector count can't overflow 32 bits.
    return std::size_t{sectors} * kSectorBytes;
}

} // namespace

void RowAssembler::Assemble(const RowPlan& plan, RowSource& source, int firstData, int endData,
                            std::uint32_t first, std::uint32_t count, std::uint32_t lastCount) {
    firstData_ = firstData;
    endData_ = endData;
    first_ = first;
    count_ = count;
    lastCount_ = std::min(lastCount, count);
    recovered_ = 0;
    bool intact = true;
    // Each wanted block drops the lost runs of the previous assembly and is first read from copy
    // 0.
    for (int d = firstData; d < endData; ++d) {
        lost_[d].clear();
        views_[d] = source.Block(plan.Copy(d, 0), first, count);
        data_[d] = views_[d].data;
        intact = intact && !AnyErased(views_[d], count);
    }
    // Nothing to rebuild, so data_ points straight at the source's bytes.
    if (intact) {
        return;
    }
    switch (plan.redundancy) {
    case Redundancy::Parity:
    case Redundancy::ParityQ:
        FromParity(plan, source);
        return;
    case Redundancy::Copies:
    case Redundancy::None:
        for (int d = firstData; d < endData; ++d) {
            if (AnyErased(views_[d], count)) {
                FromCopies(plan, source, d);
            }
        }
        return;
    }
}

std::byte* RowAssembler::Scratch(std::vector<std::byte>& buffer) {
    // Grows only, and keeps its contents between calls; Target depends on that.
    if (buffer.size() < Bytes(count_)) {
        buffer.resize(Bytes(count_));
    }
    return buffer.data();
}

// Where data block d is assembled: in place over its member's bytes, or, for an absent
// member, in a buffer of zeros of our own.
std::byte* RowAssembler::Target(int data) {
    if (views_[data].data != nullptr) {
        return views_[data].data;
    }
    std::byte* buffer = Scratch(scratch_[data]);
    // data_ already equal to the buffer means it was zeroed earlier in this assembly. Zeroing
    // again would wipe bytes rebuilt by an earlier run, since SolveRun calls Target once per run.
    if (data_[data] != buffer) {
        std::memset(buffer, 0, Bytes(count_));
        data_[data] = buffer;
    }
    return buffer;
}

std::uint32_t RowAssembler::CountedOf(int data, std::uint32_t sector, std::uint32_t count) const {
    if (!Wanted(data)) {
        return 0;
    }
    const std::uint32_t end = Counted(data);
    // Clips to the block's counted end: with end 10, sector 8 and count 5 give 2, and sector 12
    // gives 0.
    return sector >= end ? 0 : std::min(count, end - sector);
}

void RowAssembler::AddLost(int data, std::uint32_t sector, std::uint32_t count) {
    count = CountedOf(data, sector, count);
    if (count == 0) {
        return;
    }
    const std::uint32_t at = first_ + sector;
    std::vector<LostRun>& lost = lost_[data];
    // Runs are kept in member sectors (first_ + sector) and merged when adjacent: {100, 4} plus
    // sector 4 at first_ = 100 becomes {100, 8}.
    if (!lost.empty() && lost.back().first + lost.back().count == at) {
        lost.back().count += count;
    } else {
        lost.push_back(LostRun{at, count});
    }
}

// Splits the row's sectors into runs with the same erased blocks. Rows whose only erasures
// are absent members make one run.
std::vector<RowAssembler::Run> RowAssembler::ErasureRuns(int dataCount) const {
    struct Flagged {
        const std::uint8_t* flags;
        std::uint64_t bit;
    };
    // Room for every data block plus P and Q.
    std::array<Flagged, kMaxMembers + 2> flagged{};
    int flaggedCount = 0;
    std::uint64_t always = 0;
    // An absent view is erased in every sector, a view with flags only where they are set, and a
    // view without flags never.
    const auto consider = [&](const BlockView& view, std::uint64_t bit) {
        if (view.data == nullptr) {
            always |= bit;
        } else if (view.unreadable != nullptr) {
            flagged[flaggedCount++] = {view.unreadable, bit};
        }
    };
    for (int d = 0; d < dataCount; ++d) {
        consider(views_[d], std::uint64_t{1} << d);
    }
    consider(p_, kP);
    consider(q_, kQ);
    std::vector<Run> runs;
    // For example, with block 1 flagged at sectors 3–4 of 6, the runs are {0, 3, always}, {3, 2,
    // always | bit 1} and {5, 1, always}.
    for (std::uint32_t s = 0; s < count_; ++s) {
        std::uint64_t erased = always;
        for (int f = 0; f < flaggedCount; ++f) {
            if (flagged[f].flags[s] != 0) {
                erased |= flagged[f].bit;
            }
        }
        if (!runs.empty() && runs.back().erased == erased) {
            ++runs.back().count;
        } else {
            runs.push_back(Run{s, 1, erased});
        }
    }
    return runs;
}

void RowAssembler::FromParity(const RowPlan& plan, RowSource& source) {
    // Every data block of the row takes part, wanted or not.
    for (int d = 0; d < plan.dataCount; ++d) {
        if (!Wanted(d)) {
            // Only the unwanted blocks are read here; Assemble already read the wanted ones.
            views_[d] = source.Block(plan.Copy(d, 0), first_, count_);
            data_[d] = views_[d].data;
        }
    }
    p_ = source.Block(BlockCopy{static_cast<std::uint8_t>(plan.pMember), 0, 0}, first_, count_);
    q_ =
        plan.redundancy == Redundancy::ParityQ
            ? source.Block(BlockCopy{static_cast<std::uint8_t>(plan.qMember), 0, 0}, first_, count_)
            : BlockView{};
    // Gives every absent data block a zeroed place to be written before any run is solved.
    for (int d = 0; d < plan.dataCount; ++d) {
        if (views_[d].data == nullptr) {
            Target(d);
        }
    }
    for (const Run& run : ErasureRuns(plan.dataCount)) {
        SolveRun(plan, run);
    }
}

void RowAssembler::SolveRun(const RowPlan& plan, const Run& run) {
    const std::uint64_t dataBits = run.erased & ~(kP | kQ);
    // Runs with only P or Q erased need no data rebuilt.
    if (dataBits == 0) {
        return;
    }
    const std::size_t offset = Bytes(run.first);
    const std::size_t length = Bytes(run.count);
    const int erased = std::popcount(dataBits);
    const bool pReadable = (run.erased & kP) == 0;
    const bool qReadable = plan.redundancy == Redundancy::ParityQ && (run.erased & kQ) == 0;
    const int x = std::countr_zero(dataBits);
    // x is the lowest erased block and y the next, found after dataBits & (dataBits − 1) clears
    // the lowest bit: 0b1010 gives x = 1, y = 3.
    const int y = erased == 2 ? std::countr_zero(dataBits & (dataBits - 1)) : -1;
    const auto at = [&](int d) { return data_[d] + offset; };
    const auto target = [&](int d) { return Target(d) + offset; };
    // Rebuilt sectors of an absent member aren't counted as recovered.
    const auto counted = [&](int d) {
        if (views_[d].data != nullptr) {
            recovered_ += CountedOf(d, run.first, run.count);
        }
    };

    // One erasure with P readable: Dx is P XORed with every other data block.
    if (erased == 1 && pReadable) {
        const std::byte* sources[kMaxMembers + 1];
        int n = 0;
        sources[n++] = p_.data + offset;
        for (int d = 0; d < plan.dataCount; ++d) {
            if (d != x) {
                sources[n++] = at(d);
            }
        }
        XorSources(target(x), sources, n, length);
        counted(x);
        return;
    }
    if ((erased == 1 && qReadable) || (erased == 2 && pReadable && qReadable)) {
        // Q' = the Q of the readable data blocks; Q + Q' = g^a Dx (+ g^b Dy).
        const std::byte* byIndex[kMaxMembers] = {};
        // Blocks are placed by their Q index, so block d weighs 2^qIndex[d]; the erased slots stay
        // null and count as zeros in QSyndrome.
        for (int d = 0; d < plan.dataCount; ++d) {
            if (d != x && d != y) {
                byIndex[plan.qIndex[d]] = at(d);
            }
        }
        // Scratch holds count_ sectors, so offset + length stays inside it.
        std::byte* qSum = Scratch(work2_) + offset;
        gf::QSyndrome(qSum, byIndex, plan.dataCount, length);
        const std::byte* qPair[] = {qSum, q_.data + offset};
        XorSources(qSum, qPair, 2, length);
        const int a = plan.qIndex[x];
        if (erased == 1) {
            // Dividing g^a·Dx by g^a is multiplying by 2^−a.
            gf::MulConst(target(x), qSum, gf::PowerOfTwo(-a), length);
            counted(x);
            return;
        }
        // P + P' = Dx + Dy. Dx = (Q + Q' + g^b (P + P')) / (g^a + g^b); Dy = Dx + P + P'.
        std::byte* pSum = Scratch(work1_) + offset;
        const std::byte* sources[kMaxMembers + 1];
        int n = 0;
        sources[n++] = p_.data + offset;
        for (int d = 0; d < plan.dataCount; ++d) {
            if (d != x && d != y) {
                sources[n++] = at(d);
            }
        }
        XorSources(pSum, sources, n, length);
        const int b = plan.qIndex[y];
        const std::uint8_t gb = gf::PowerOfTwo(b);
        // From qSum = g^a Dx + g^b Dy and pSum = Dx + Dy: qSum + g^b·pSum = (g^a + g^b)·Dx. So toQ
        // = 1/(g^a + g^b) and toP = g^b·toQ.
        const std::uint8_t toQ = gf::Inverse(static_cast<std::uint8_t>(gf::PowerOfTwo(a) ^ gb));
        const std::uint8_t toP = gf::Mul(gb, toQ);
        std::byte* dx = target(x);
        gf::MulConst2(dx, pSum, toP, qSum, toQ, length);
        const std::byte* pair[] = {pSum, dx};
        // Dy = Dx + (Dx + Dy).
        XorSources(target(y), pair, 2, length);
        counted(x);
        counted(y);
        return;
    }
    // Too many erased blocks at these sectors: lost. Their bytes are zeros already (an
    // unreadable sector is read as zeros; an absent member's buffer starts as zeros).
    for (std::uint64_t bits = dataBits; bits != 0; bits &= bits - 1) {
        AddLost(std::countr_zero(bits), run.first, run.count);
    }
}

// Each sector from the first copy that reads; sectors no copy holds are lost. Without
// copies (RAID 0, spans) every erased sector is lost.
void RowAssembler::FromCopies(const RowPlan& plan, RowSource& source, int data) {
    const BlockView primary = views_[data];
    std::byte* target = Target(data);
    // pending_ marks the sectors of this block still to be found.
    pending_.assign(count_, 0);
    std::uint32_t pendingCount = 0;
    for (std::uint32_t s = 0; s < count_; ++s) {
        if (primary.Erased(s)) {
            pending_[s] = 1;
            ++pendingCount;
        }
    }
    // Tries copies 1, 2, … until nothing is pending, skipping absent copies.
    for (int j = 1; j < plan.copyCount && pendingCount > 0; ++j) {
        const BlockView copy = source.Block(plan.Copy(data, j), first_, count_);
        if (copy.data == nullptr) {
            continue;
        }
        for (std::uint32_t s = 0; s < count_;) {
            if (pending_[s] == 0 || copy.Erased(s)) {
                ++s;
                continue;
            }
            std::uint32_t end = s + 1;
            // Extends to the longest stretch that is both pending and readable in this copy, so
            // one memcpy moves it.
            while (end < count_ && pending_[end] != 0 && !copy.Erased(end)) {
                ++end;
            }
            std::memcpy(target + Bytes(s), copy.data + Bytes(s), Bytes(end - s));
            std::memset(&pending_[s], 0, end - s);
            pendingCount -= end - s;
            // Only sectors of a present primary count as recovered.
            if (primary.data != nullptr) {
                recovered_ += CountedOf(data, s, end - s);
            }
            s = end;
        }
    }
    // Whatever no copy held is recorded as lost, one run per stretch.
    for (std::uint32_t s = 0; s < count_ && pendingCount > 0;) {
        if (pending_[s] == 0) {
            ++s;
            continue;
        }
        std::uint32_t end = s + 1;
        while (end < count_ && pending_[end] != 0) {
            ++end;
        }
        AddLost(data, s, end - s);
        pendingCount -= end - s;
        s = end;
    }
}

} // namespace orvane
