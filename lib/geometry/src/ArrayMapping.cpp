/*
 * Maps image sectors of an array onto member sectors. The constructor builds a small repeating
 * table for the level. For parity levels it holds one stripe pattern per rotation step: P, Q, data
 * members and the RAID 6 Q coefficients. For copy levels it holds each data block's copy members
 * and row offsets, and for linear arrays each member's first row and image sector. Row r of a
 * non-linear array covers rowDataSectors_ image sectors and rowHeight_ sectors per member, and
 * CycleIndex picks its pattern. Plan, Locate, Window, BandSpan, CopySector and Survives all read
 * these tables.
 */
#include "orvane/geometry/ArrayMapping.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace orvane {

namespace {

// The tables below hold one entry per member; an index outside them is refused, never used.
bool InTable(int index) {
    return index >= 0 && index < kMaxMembers;
}

bool IsDashSix(ParityLayout layout) {
    // Depends on the -6 layouts coming after the others in ParityLayout.
    return layout >= ParityLayout::LeftAsymmetric6;
}

// The RAID 5 layout a "-6" layout rotates over its first n - 1 members.
ParityLayout RotationOf(ParityLayout layout) {
    switch (layout) {
    case ParityLayout::LeftAsymmetric6:
        return ParityLayout::LeftAsymmetric;
    case ParityLayout::RightAsymmetric6:
        return ParityLayout::RightAsymmetric;
    case ParityLayout::LeftSymmetric6:
        return ParityLayout::LeftSymmetric;
    case ParityLayout::RightSymmetric6:
        return ParityLayout::RightSymmetric;
    case ParityLayout::ParityFirst6:
        return ParityLayout::ParityFirst;
    default:
        return layout;
    }
}

bool Rotates(ParityLayout layout) {
    // Parity-first and parity-last, and their -6 forms, keep parity on fixed members, so every
    // stripe looks the same.
    switch (RotationOf(layout)) {
    case ParityLayout::ParityFirst:
    case ParityLayout::ParityLast:
        return false;
    default:
        return true;
    }
}

// One stripe of a parity layout: the P member, the Q member (-1 without Q) and the data
// members in logical order. n members, stripe s.
struct Stripe {
    int p = -1;
    int q = -1;
    // Data members in logical order; AddData drops entries beyond kMaxMembers instead of writing
    // past the array.
    std::array<int, kMaxMembers> data{};
    int dataCount = 0;

    void AddData(int member) {
        if (InTable(dataCount)) {
            data[static_cast<std::size_t>(dataCount++)] = member;
        }
    }
};

// P only: the RAID 5 rotations (RAID 4 is parity-last).
Stripe SingleParityStripe(ParityLayout layout, int n, std::uint64_t s) {
    Stripe stripe;
    // Parity moves one member per stripe, so the pattern repeats after n stripes.
    const int step = static_cast<int>(s % static_cast<std::uint64_t>(n));
    bool symmetric = false;
    switch (layout) {
    case ParityLayout::LeftAsymmetric:
        // Left layouts start parity on the last member and move it left: with n = 4, stripe 1 puts
        // P on member 2.
        stripe.p = n - 1 - step;
        break;
    case ParityLayout::RightAsymmetric:
        stripe.p = step;
        break;
    case ParityLayout::LeftSymmetric:
        stripe.p = n - 1 - step;
        symmetric = true;
        break;
    case ParityLayout::RightSymmetric:
        stripe.p = step;
        symmetric = true;
        break;
    case ParityLayout::ParityFirst:
        stripe.p = 0;
        break;
    default: // ParityLast
        stripe.p = n - 1;
        break;
    }
    for (int d = 0; d < n - 1; ++d) {
        // Symmetric layouts start data on the member after P and wrap (n = 4, P on 2: data 3, 0,
        // 1). Asymmetric layouts keep member order and skip P (0, 1, 3).
        stripe.AddData(symmetric ? (stripe.p + 1 + d) % n : (d < stripe.p ? d : d + 1));
    }
    return stripe;
}

// P and Q.
Stripe DoubleParityStripe(ParityLayout layout, int n, std::uint64_t s) {
    if (IsDashSix(layout)) {
        // The RAID 5 rotation over members 0 .. n-2; Q on the last member.
        Stripe stripe = SingleParityStripe(RotationOf(layout), n - 1, s);
        stripe.q = n - 1;
        return stripe;
    }
    Stripe stripe;
    const int step = static_cast<int>(s % static_cast<std::uint64_t>(n));
    bool symmetric = false;
    switch (layout) {
    case ParityLayout::LeftAsymmetric:
    case ParityLayout::RightAsymmetric:
        stripe.p = layout == ParityLayout::LeftAsymmetric ? n - 1 - step : step;
        // Q sits on the member after P and wraps to member 0 when P is last.
        stripe.q = stripe.p == n - 1 ? 0 : stripe.p + 1;
        break;
    case ParityLayout::LeftSymmetric:
    case ParityLayout::RightSymmetric:
        stripe.p = layout == ParityLayout::LeftSymmetric ? n - 1 - step : step;
        stripe.q = (stripe.p + 1) % n;
        symmetric = true;
        break;
    case ParityLayout::ParityFirst:
        stripe.p = 0;
        stripe.q = 1;
        break;
    default: // ParityLast
        stripe.p = n - 2;
        stripe.q = n - 1;
        break;
    }
    if (symmetric) {
        for (int d = 0; d < n - 2; ++d) {
            // Data starts two past P, after Q. With n = 5, stripe 0 of left-symmetric puts P on 4,
            // Q on 0 and data on 1, 2, 3.
            stripe.AddData((stripe.p + 2 + d) % n);
        }
    } else {
        for (int m = 0; m < n; ++m) {
            if (m != stripe.p && m != stripe.q) {
                stripe.AddData(m);
            }
        }
    }
    return stripe;
}

// Whether the geometry describes rows at all: members within the tables, more of them than
// parity blocks in a row, a block size, RAID 10 copies.
bool Mappable(const ArrayGeometry& g) {
    // RAID 6 on 2 members or RAID 5 on 1 fails the last test: no data block would be left in a
    // row.
    if (g.memberCount < 1 || g.memberCount > kMaxMembers || g.blockSectors == 0 ||
        g.memberCount <= ParityBlocksPerRow(g.level)) {
        return false;
    }
    return g.level != ArrayLevel::Raid10 || (g.nearCopies >= 1 && g.farCopies >= 1);
}

} // namespace

ArrayMapping::ArrayMapping(const ArrayGeometry& geometry) : geometry_(geometry) {
    if (!Mappable(geometry_)) {
        // No array is laid out so (the geometry's tables hold kMaxMembers): a mapping with no
        // rows and no data blocks, whatever a caller asks of it.
        pq_.assign(1, {-1, -1});
        return;
    }
    switch (geometry_.level) {
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
    case ArrayLevel::Raid6:
        BuildParityCycle();
        break;
    case ArrayLevel::Linear:
        BuildSpans();
        // Linear returns early because BuildSpans sets rowCount_ itself and span rows have no
        // fixed data size.
        return;
    default:
        BuildCopies();
        break;
    }
    rowDataSectors_ = static_cast<std::uint64_t>(dataPerRow_) * geometry_.blockSectors;
    // Rounded up so a partly filled last row still counts: 1000 image sectors at 384 per row give
    // 3 rows.
    rowCount_ =
        rowDataSectors_ == 0 ? 0 : (geometry_.imageSectors + rowDataSectors_ - 1) / rowDataSectors_;
    if (geometry_.level == ArrayLevel::Raid10 && geometry_.farCopies > 1 &&
        !geometry_.offsetCopies) {
        // Only plain far RAID 10 steps copies down the member by whole copy sections; this
        // constructor sets the stride for no other layout.
        farStrideRows_ = FarStrideRows(geometry_);
    }
}

void ArrayMapping::BuildParityCycle() {
    const int n = geometry_.memberCount;
    const bool withQ = geometry_.level == ArrayLevel::Raid6;
    const ParityLayout layout =
        geometry_.level == ArrayLevel::Raid4 ? ParityLayout::ParityLast : geometry_.layout;
    redundancy_ = withQ ? Redundancy::ParityQ : Redundancy::Parity;
    dataPerRow_ = n - (withQ ? 2 : 1);
    copyCount_ = 1;
    rowHeight_ = geometry_.blockSectors;
    // Fixed parity needs one pattern; -6 layouts rotate over n − 1 members and the others over n.
    cycleLength_ = !Rotates(layout) ? 1 : static_cast<std::size_t>(IsDashSix(layout) ? n - 1 : n);
    // copies_ and qIndex_ hold dataPerRow_ entries per stripe of the cycle, indexed s ×
    // dataPerRow_ + d.
    copies_.resize(cycleLength_ * dataPerRow_);
    qIndex_.resize(cycleLength_ * dataPerRow_);
    pq_.resize(cycleLength_);
    for (std::size_t s = 0; s < cycleLength_; ++s) {
        const Stripe stripe =
            withQ ? DoubleParityStripe(layout, n, s) : SingleParityStripe(layout, n, s);
        pq_[s] = {stripe.p, stripe.q};
        for (int d = 0; d < dataPerRow_ && d < stripe.dataCount; ++d) {
            copies_[s * dataPerRow_ + d] =
                BlockCopy{static_cast<std::uint8_t>(stripe.data[d]), 0, 0};
        }
        if (!withQ) {
            continue;
        }
        // Q counts the data members in member order from the one after Q, wrapping and
        // skipping P: with 4 members, P on 1 and Q on 2, member 3 gets g^0 and member 0 g^1,
        // although member 0 comes first in the data order.
        std::array<int, kMaxMembers> index{};
        int next = 0;
        for (int i = 1; i < n; ++i) {
            const int m = (stripe.q + i) % n;
            // P is skipped so it takes no coefficient, and InTable keeps the write inside index.
            if (m != stripe.p && InTable(m)) {
                index[static_cast<std::size_t>(m)] = next++;
            }
        }
        for (int d = 0; d < dataPerRow_ && d < stripe.dataCount; ++d) {
            const int m = stripe.data[static_cast<std::size_t>(d)];
            qIndex_[s * dataPerRow_ + d] =
                static_cast<std::uint8_t>(InTable(m) ? index[static_cast<std::size_t>(m)] : 0);
        }
    }
}

void ArrayMapping::BuildCopies() {
    const int k = geometry_.memberCount;
    const std::uint32_t block = geometry_.blockSectors;
    cycleLength_ = 1;
    // Copy levels have no parity, so one pattern with no P or Q serves every row.
    pq_.assign(1, {-1, -1});
    if (geometry_.level == ArrayLevel::Raid0) {
        redundancy_ = Redundancy::None;
        dataPerRow_ = k;
        copyCount_ = 1;
        rowHeight_ = block;
        for (int m = 0; m < k; ++m) {
            copies_.push_back(BlockCopy{static_cast<std::uint8_t>(m), 0, 0});
        }
        return;
    }
    redundancy_ = Redundancy::Copies;
    if (geometry_.level == ArrayLevel::Raid1) {
        // Mirrors put one data block in a row, with copy m on member m, so k members give k
        // copies.
        dataPerRow_ = 1;
        copyCount_ = k;
        rowHeight_ = block;
        for (int m = 0; m < k; ++m) {
            copies_.push_back(BlockCopy{static_cast<std::uint8_t>(m), 0, 0});
        }
        return;
    }
    if (geometry_.offsetCopies || geometry_.farCopies > 1) {
        // Offset: copy j of block c one member further on, j rows lower in the row's window.
        // Far: copy j one member further on, j copy sections further down the member.
        const int f = geometry_.farCopies;
        dataPerRow_ = k;
        copyCount_ = f;
        // Offset rows are f blocks tall so copies j = 0 … f − 1 fit inside the row. Far rows stay
        // one block tall, and CopySector adds farStrideRows_ for each j.
        rowHeight_ = geometry_.offsetCopies ? block * static_cast<std::uint32_t>(f) : block;
        for (int c = 0; c < k; ++c) {
            for (int j = 0; j < f; ++j) {
                // With k = 3 and f = 2, block 1 has copies on members 1 and 2; under offset the
                // second sits one block lower in the row.
                const auto member = static_cast<std::uint8_t>((c + j) % k);
                copies_.push_back(geometry_.offsetCopies
                                      ? BlockCopy{member, static_cast<std::uint8_t>(j), 0}
                                      : BlockCopy{member, 0, static_cast<std::uint8_t>(j)});
            }
        }
        return;
    }
    // Near: the copies of block c fill the positions c x n ... c x n + n - 1 of the rows read
    // as one stream, k positions a row; n / gcd(n, k) rows close a whole number of blocks.
    const int n = geometry_.nearCopies;
    const int g = std::gcd(n, k);
    // With n = 2 and k = 3, g = 1: three blocks a row, rows two blocks tall. Positions 0 … 5 put
    // block 0 on members 0 and 1 in block row 0. Block 1 goes on member 2 in block row 0 and
    // member 0 in block row 1, and block 2 on members 1 and 2 in block row 1.
    dataPerRow_ = k / g;
    copyCount_ = n;
    rowHeight_ = block * static_cast<std::uint32_t>(n / g);
    for (int c = 0; c < dataPerRow_; ++c) {
        for (int j = 0; j < n; ++j) {
            const int position = c * n + j;
            copies_.push_back(BlockCopy{static_cast<std::uint8_t>(position % k),
                                        static_cast<std::uint8_t>(position / k), 0});
        }
    }
}

void ArrayMapping::BuildSpans() {
    const std::uint64_t block = geometry_.blockSectors;
    redundancy_ = Redundancy::None;
    dataPerRow_ = 1;
    copyCount_ = 1;
    rowHeight_ = geometry_.blockSectors;
    cycleLength_ = 1;
    pq_.assign(1, {-1, -1});
    std::uint64_t row = 0;
    std::uint64_t image = 0;
    for (int m = 0; m < geometry_.memberCount; ++m) {
        copies_.push_back(BlockCopy{static_cast<std::uint8_t>(m), 0, 0});
        // Each member starts where the previous one's rows and sectors end; a member with no data
        // sectors gets the same start as the next one.
        spanFirstRow_.push_back(row);
        spanFirstImage_.push_back(image);
        const std::uint64_t sectors = Extent(m).dataSectors;
        // Rows round up, so a member's last row may be partly filled. With 8-sector blocks,
        // members of 20 and 16 sectors get rows 0–2 and 3–4, and member 1's image starts at sector
        // 20.
        row += (sectors + block - 1) / block;
        image += sectors;
    }
    // The trailing entry marks the end of the last member, so spanFirstRow_[m + 1] exists for
    // every member.
    spanFirstRow_.push_back(row);
    spanFirstImage_.push_back(image);
    // The row count follows the smaller of the stated image size and what the members hold.
    const std::uint64_t imageSectors = std::min(geometry_.imageSectors, image);
    rowCount_ = imageSectors == 0 ? 0 : RowOfImageSector(imageSectors - 1) + 1;
}

std::size_t ArrayMapping::CycleIndex(std::uint64_t row) const {
    // parityDelay rows share one pattern before it advances: delay 2 with a 4-stripe cycle puts
    // row 5 on pattern 2. A delay of 0 is treated as 1.
    const std::uint64_t delay = std::max<std::uint32_t>(geometry_.parityDelay, 1);
    return cycleLength_ == 1 ? 0 : (row / delay) % cycleLength_;
}

int ArrayMapping::SpanMemberOfRow(std::uint64_t row) const {
    // The last member whose first row is at or before `row`; members without data have no
    // rows and are stepped over.
    const auto after = std::upper_bound(spanFirstRow_.begin(), spanFirstRow_.end() - 1, row);
    return static_cast<int>(after - spanFirstRow_.begin()) - 1;
}

bool ArrayMapping::IsMember(int member) const {
    return InTable(member) && member < geometry_.memberCount;
}

const MemberExtent& ArrayMapping::Extent(int member) const {
    static const MemberExtent kNone{};
    // Anything outside the members gets an all-zero extent instead of reading past the table.
    return IsMember(member) ? geometry_.members[static_cast<std::size_t>(member)] : kNone;
}

RowPlan ArrayMapping::Plan(std::uint64_t row) const {
    RowPlan plan;
    plan.redundancy = redundancy_;
    plan.dataCount = dataPerRow_;
    plan.copyCount = copyCount_;
    plan.blockSectors = geometry_.blockSectors;
    // An unmappable geometry leaves copies_ empty, so every row reports no data blocks.
    if (copies_.empty()) {
        plan.dataCount = 0;
        return plan;
    }
    if (geometry_.level == ArrayLevel::Linear) {
        const int m = SpanMemberOfRow(row);
        plan.copies = &copies_[m];
        // A span row is one block of one member, cut short at the member's end.
        plan.blockSectors = static_cast<std::uint32_t>(Window(row, m).sectorCount);
        return plan;
    }
    const std::size_t s = CycleIndex(row);
    // Pattern s starts after s × dataPerRow_ × copyCount_ entries; parity levels have one copy per
    // block, and copy levels have a single pattern.
    plan.copies = &copies_[s * dataPerRow_ * copyCount_];
    plan.pMember = pq_[s][0];
    plan.qMember = pq_[s][1];
    // Only RAID 6 fills qIndex_; other plans keep RowPlan's own qIndex.
    if (!qIndex_.empty()) {
        plan.qIndex = &qIndex_[s * dataPerRow_];
    }
    return plan;
}

std::uint64_t ArrayMapping::RowImageStart(std::uint64_t row) const {
    if (copies_.empty()) {
        return 0;
    }
    if (geometry_.level == ArrayLevel::Linear) {
        const int m = SpanMemberOfRow(row);
        // In the earlier example, row 4 is member 1's second row and starts at image sector 20 + 1
        // × 8 = 28.
        return spanFirstImage_[m] + (row - spanFirstRow_[m]) * geometry_.blockSectors;
    }
    return row * rowDataSectors_;
}

std::uint64_t ArrayMapping::RowImageSectors(std::uint64_t row) const {
    const std::uint64_t start = RowImageStart(row);
    if (start >= geometry_.imageSectors) {
        return 0;
    }
    const std::uint64_t full = geometry_.level == ArrayLevel::Linear
                                   ? Window(row, SpanMemberOfRow(row)).sectorCount
                                   : rowDataSectors_;
    // Rows past the image give 0, and the last row is cut to the image end.
    return std::min(full, geometry_.imageSectors - start);
}

std::uint64_t ArrayMapping::RowOfImageSector(std::uint64_t imageSector) const {
    if (copies_.empty()) {
        return 0;
    }
    if (geometry_.level == ArrayLevel::Linear) {
        const auto after =
            std::upper_bound(spanFirstImage_.begin(), spanFirstImage_.end() - 1, imageSector);
        const auto m = static_cast<std::size_t>(after - spanFirstImage_.begin()) - 1;
        return spanFirstRow_[m] + (imageSector - spanFirstImage_[m]) / geometry_.blockSectors;
    }
    return imageSector / rowDataSectors_;
}

MemberSpan ArrayMapping::Window(std::uint64_t row, int member) const {
    const MemberExtent& extent = Extent(member);
    if (geometry_.level == ArrayLevel::Linear) {
        // A member has no window in a row outside its own rows.
        if (!IsMember(member) || spanFirstRow_.empty() || row < spanFirstRow_[member] ||
            row >= spanFirstRow_[member + 1]) {
            return {};
        }
        const std::uint64_t offset = (row - spanFirstRow_[member]) * geometry_.blockSectors;
        return {extent.dataStart + offset,
                std::min<std::uint64_t>(geometry_.blockSectors, extent.dataSectors - offset)};
    }
    // Every member is cut into equal rows of rowHeight_ sectors from its data start, whichever
    // blocks of the row it holds.
    return {extent.dataStart + row * rowHeight_, rowHeight_};
}

MemberSpan ArrayMapping::BandSpan(int member, std::uint64_t firstRow,
                                  std::uint64_t rowCount) const {
    if (!IsMember(member) || copies_.empty()) {
        return {};
    }
    if (geometry_.level != ArrayLevel::Linear) {
        return {Extent(member).dataStart + firstRow * rowHeight_, rowCount * rowHeight_};
    }
    // The band is clipped to the member's own rows, then its last block is clipped to the member's
    // data end.
    const std::uint64_t first = std::max(firstRow, spanFirstRow_[member]);
    const std::uint64_t end = std::min(firstRow + rowCount, spanFirstRow_[member + 1]);
    if (first >= end) {
        return {};
    }
    const MemberExtent& extent = Extent(member);
    const std::uint64_t from = (first - spanFirstRow_[member]) * geometry_.blockSectors;
    const std::uint64_t to =
        std::min(extent.dataSectors, (end - spanFirstRow_[member]) * geometry_.blockSectors);
    return {extent.dataStart + from, to - from};
}

std::uint64_t ArrayMapping::CopySector(std::uint64_t row, const BlockCopy& copy,
                                       std::uint32_t offset) const {
    if (geometry_.level == ArrayLevel::Linear) {
        return Window(row, copy.member).firstSector + offset;
    }
    if (copies_.empty()) {
        return 0;
    }
    // memberRow counts blocks down the member: row times blocks per row, plus the copy's place in
    // the row, plus its far section. Far f2 with a stride of 62 puts copy 1 of row 10 at block 72.
    const std::uint64_t memberRow = row * (rowHeight_ / geometry_.blockSectors) + copy.blockInRow +
                                    copy.farCopy * farStrideRows_;
    return Extent(copy.member).dataStart + memberRow * geometry_.blockSectors + offset;
}

SectorPlace ArrayMapping::Locate(std::uint64_t imageSector) const {
    SectorPlace place;
    place.row = RowOfImageSector(imageSector);
    place.plan = Plan(place.row);
    if (place.plan.dataCount == 0) {
        return place;
    }
    const std::uint64_t inRow = imageSector - RowImageStart(place.row);
    const std::uint32_t block = place.plan.blockSectors;
    // The offset inside the row picks the data slot and the sector within that block.
    place.dataIndex = static_cast<int>(inRow / block);
    place.sectorInBlock = static_cast<std::uint32_t>(inRow % block);
    const std::uint64_t imageLeft = geometry_.imageSectors - imageSector;
    // Clipped to the image end, so a run never reaches past the last image sector of a partial
    // row.
    place.sectorsLeftInBlock =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(block - place.sectorInBlock, imageLeft));
    // Copy 0 gives the primary place; any other copies are left in the plan.
    const BlockCopy& copy = place.plan.Copy(place.dataIndex, 0);
    place.member = copy.member;
    place.memberSector = CopySector(place.row, copy, place.sectorInBlock);
    if (place.plan.pMember >= 0) {
        // P and Q sit at the same row and sector offset on their own members.
        place.pSector =
            CopySector(place.row, BlockCopy{static_cast<std::uint8_t>(place.plan.pMember), 0, 0},
                       place.sectorInBlock);
    }
    if (place.plan.qMember >= 0) {
        place.qSector =
            CopySector(place.row, BlockCopy{static_cast<std::uint8_t>(place.plan.qMember), 0, 0},
                       place.sectorInBlock);
    }
    return place;
}

bool ArrayMapping::Survives(MemberMask absentMask) const {
    if (absentMask == 0) {
        return true;
    }
    switch (redundancy_) {
    case Redundancy::None:
        return false;
    case Redundancy::Parity:
        // One parity block covers any single absent member and two cover any pair, so the count
        // alone decides.
        return std::popcount(absentMask) <= 1;
    case Redundancy::ParityQ:
        return std::popcount(absentMask) <= 2;
    case Redundancy::Copies:
        break;
    }
    // Copy levels have one pattern, so checking its data slots covers every row. Near n2 on 4
    // members loses block 0 when members 0 and 1 are both absent.
    for (int d = 0; d < dataPerRow_; ++d) {
        bool kept = false;
        for (int j = 0; j < copyCount_ && !kept; ++j) {
            kept = ((absentMask >> copies_[d * copyCount_ + j].member) & 1u) == 0;
        }
        if (!kept) {
            return false;
        }
    }
    return true;
}

} // namespace orvane
