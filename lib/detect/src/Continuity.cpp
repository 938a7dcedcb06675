/*
 * Scores how well a candidate member order joins consecutive data blocks end to start. The
 * constructor picks up to maxRows whole block rows lying inside the sampled spans past dataStart.
 * For each row and member it stores a 16-bin histogram of the high nibbles of the block's first
 * and last sector. Score walks each row's data slots through the candidate's mapping, comparing
 * each block's last sector with the next block's first sector, and averages the likeness over
 * pairs that are not both blank.
 */
#include "orvane/detect/Continuity.h"

#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::detect {

Continuity::Character Continuity::Of(const std::byte* sector) {
    std::array<std::uint16_t, 16> counts{};
    for (int i = 0; i < 512; ++i) {
        ++counts[static_cast<std::uint8_t>(sector[i]) >> 4];
    }
    Character c{};
    for (int i = 0; i < 16; ++i) {
        // Each of the 512 bytes counts once, so halving keeps bins within 0..256; the clamp turns
        // 256 into 255.
        c[i] = static_cast<std::uint8_t>(counts[i] / 2 > 255 ? 255 : counts[i] / 2);
    }
    // Only a sector of zeros keeps all 256 in bin 0 with nothing elsewhere.
    return c;
}

double Continuity::Likeness(const Character& a, const Character& b, bool& informative) {
    // A character with bin 0 at 255 and bin 1 empty is taken as blank; two blank sectors say
    // nothing about order.
    const bool aEmpty = a[0] == 255 && a[1] == 0;
    const bool bEmpty = b[0] == 255 && b[1] == 0;
    informative = !(aEmpty && bEmpty);
#if defined(__SSE2__)
    // Orders are scored by the thousand: one instruction sums the 16 distances.
    const __m128i sums = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data())),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.data())));
    // _mm_sad_epu8 leaves two 16-bit sums, one for the low 8 bytes in lane 0 and one for the high
    // 8 in lane 4.
    const int distance = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
#else
    int distance = 0;
    for (int i = 0; i < 16; ++i) {
        distance += std::abs(int(a[i]) - int(b[i]));
    }
#endif
    // Each histogram sums to about 256, so the distance tops out near 512: identical characters
    // score 1.0, disjoint ones about 0.0.
    return 1.0 - distance / 512.0;
}

Continuity::Continuity(const SampleSet& samples, int memberCount, std::uint32_t blockSectors,
                       std::uint64_t dataStart, int maxRows)
    : members_(memberCount) {
    std::vector<std::uint64_t> rows;
    for (const SampleSpan& span : samples.Spans()) {
        const std::uint64_t end = span.firstSector + span.sectorCount;
        if (end <= dataStart) {
            continue;
        }
        const std::uint64_t from = span.firstSector > dataStart ? span.firstSector - dataStart : 0;
        // Rounds up to the first block boundary inside the span. Example: dataStart 2048, blocks
        // of 128, span 2100..2600: from is 52, rows 1 to 3 are kept, and row 4 would end at 2688.
        std::uint64_t row = (from + blockSectors - 1) / blockSectors;
        for (; dataStart + (row + 1) * blockSectors <= end; ++row) {
            rows.push_back(row);
        }
    }
    // Thins evenly: 1000 rows with maxRows 300 gives a step of 4, keeping 250 rows.
    const std::size_t step = rows.size() > std::size_t(maxRows) ? rows.size() / maxRows + 1 : 1;
    for (std::size_t i = 0; i < rows.size(); i += step) {
        rows_.push_back(rows[i]);
    }
    first_.resize(rows_.size() * members_);
    last_.resize(rows_.size() * members_);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const std::uint64_t at = dataStart + rows_[r] * blockSectors;
        for (int m = 0; m < members_; ++m) {
            const std::byte* block = samples.At(m, at, blockSectors);
            // An unreadable block leaves that slot's characters value-initialized.
            if (block == nullptr) {
                continue;
            }
            first_[r * members_ + m] = Of(block);
            last_[r * members_ + m] = Of(block + (blockSectors - 1) * 512);
        }
    }
}

double Continuity::Score(const Candidate& candidate, int xorMember, int* boundaries) const {
    const ArrayMapping mapping = candidate.Mapping();
    auto memberOf = [&](int slot) {
        const int m = candidate.order[slot];
        return m >= 0 ? m : xorMember;
    };
    double sum = 0;
    int counted = 0;
    // The sentinel keeps the first row from ever counting as consecutive.
    std::uint64_t previousRow = ~std::uint64_t{0};
    int previousLast = -1;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const RowPlan plan = mapping.Plan(rows_[r]);
        // The previous row's last data member carries over only when rows are adjacent.
        int prior = (previousRow + 1 == rows_[r]) ? previousLast : -1;
        std::size_t priorRow = r - 1;
        for (int d = 0; d < plan.dataCount; ++d) {
            const int m = memberOf(plan.DataMember(d));
            if (m >= 0 && prior >= 0) {
                bool informative = false;
                const double like = Likeness(last_[priorRow * members_ + prior],
                                             first_[r * members_ + m], informative);
                if (informative) {
                    sum += like;
                    ++counted;
                }
            }
            // A negative member breaks the chain, so the next block has no predecessor.
            prior = m;
            priorRow = r;
        }
        previousRow = rows_[r];
        previousLast = prior;
    }
    if (boundaries != nullptr) {
        *boundaries = counted;
    }
    return counted == 0 ? 0.0 : sum / counted;
}

} // namespace orvane::detect
