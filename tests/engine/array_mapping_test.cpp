// The one mapping between the image and the members, checked against layouts written out by
// hand and against the test striper's own arithmetic.

#include "ArrayStriper.h"
#include "orvane/geometry/ArrayMapping.h"
#include "orvane/geometry/GaloisField.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace orvane {
namespace {

// Gives every member 8000 data and device sectors with 8-sector blocks, and derives the image size
// from these. The delay defaults to 1, so parity rotates every row.
ArrayGeometry Parity(ArrayLevel level, ParityLayout layout, int members, std::uint32_t delay = 1) {
    ArrayGeometry g;
    g.level = level;
    g.layout = layout;
    g.memberCount = members;
    g.blockSectors = 8;
    g.parityDelay = delay;
    for (int m = 0; m < members; ++m) {
        g.members[m].dataSectors = 8 * 1000;
        g.members[m].deviceSectors = 8 * 1000;
    }
    g.imageSectors = DerivedImageSectors(g);
    return g;
}

// Returns members in data order, d = 0 first, which is the order the row cases list them in.
std::vector<int> DataMembers(const RowPlan& plan) {
    std::vector<int> members;
    for (int d = 0; d < plan.dataCount; ++d) {
        members.push_back(plan.DataMember(d));
    }
    return members;
}

// Member -> coefficient exponent, -1 for P and Q.
std::vector<int> QIndexByMember(const RowPlan& plan, int members) {
    std::vector<int> index(members, -1);
    for (int d = 0; d < plan.dataCount; ++d) {
        index[plan.DataMember(d)] = plan.qIndex[d];
    }
    return index;
}

// Each case pins one row's plan: p and q are member indices, q is -1 without a Q, and data is in
// data order. An empty qIndexByMember skips the coefficient check.
struct RowCase {
    ArrayLevel level;
    ParityLayout layout;
    int members;
    std::uint32_t delay;
    std::uint64_t row;
    int p;
    int q;
    std::vector<int> data;
    std::vector<int> qIndexByMember; // RAID 6 only
};

// Worked from the cases: with left layouts over four members, parity steps down from member 3 and
// row 4 repeats row 0. Asymmetric layouts list data in member order, so row 1 is {0,1,3}.
// Symmetric layouts start data just after parity and wrap, so row 1 is {3,0,1}. With five members,
// row 2^40+1 ≡ 2 (mod 5), since 2^40 ≡ 1. Parity is therefore 2 and data is {3,4,0,1}. RAID 6 row
// 2 has P=2 and Q=3, and coefficients count from member 4: 4→0, 0→1, 1→2.
TEST(ArrayMapping, PlacesParityQAndDataRowByRow) {
    using L = ParityLayout;
    constexpr auto R5 = ArrayLevel::Raid5;
    constexpr auto R6 = ArrayLevel::Raid6;
    const RowCase cases[] = {
        // The window's two layouts, four members, the first five rows.
        {R5, L::LeftAsymmetric, 4, 1, 0, 3, -1, {0, 1, 2}, {}},
        {R5, L::LeftAsymmetric, 4, 1, 1, 2, -1, {0, 1, 3}, {}},
        {R5, L::LeftAsymmetric, 4, 1, 2, 1, -1, {0, 2, 3}, {}},
        {R5, L::LeftAsymmetric, 4, 1, 3, 0, -1, {1, 2, 3}, {}},
        {R5, L::LeftAsymmetric, 4, 1, 4, 3, -1, {0, 1, 2}, {}},
        {R5, L::LeftSymmetric, 4, 1, 0, 3, -1, {0, 1, 2}, {}},
        {R5, L::LeftSymmetric, 4, 1, 1, 2, -1, {3, 0, 1}, {}},
        {R5, L::LeftSymmetric, 4, 1, 2, 1, -1, {2, 3, 0}, {}},
        {R5, L::LeftSymmetric, 4, 1, 3, 0, -1, {1, 2, 3}, {}},
        {R5, L::LeftSymmetric, 3, 1, 1, 1, -1, {2, 0}, {}},
        {R5, L::LeftAsymmetric, 3, 1, 1, 1, -1, {0, 2}, {}},
        {R5, L::RightAsymmetric, 4, 1, 1, 1, -1, {0, 2, 3}, {}},
        {R5, L::RightSymmetric, 4, 1, 1, 1, -1, {2, 3, 0}, {}},
        {R5, L::RightSymmetric, 4, 1, 5, 1, -1, {2, 3, 0}, {}},
        {R5, L::ParityFirst, 4, 1, 2, 0, -1, {1, 2, 3}, {}},
        {R5, L::ParityLast, 4, 1, 2, 3, -1, {0, 1, 2}, {}},
        {ArrayLevel::Raid4, L::ParityLast, 4, 1, 7, 3, -1, {0, 1, 2}, {}},
        // Row numbers beyond 32 bits keep rotating.
        {R5, L::LeftSymmetric, 5, 1, (std::uint64_t{1} << 40) + 1, 2, -1, {3, 4, 0, 1}, {}},
        // Delayed parity: the rotation holds for D rows; the data still advances.
        {R5, L::LeftSymmetric, 4, 2, 0, 3, -1, {0, 1, 2}, {}},
        {R5, L::LeftSymmetric, 4, 2, 1, 3, -1, {0, 1, 2}, {}},
        {R5, L::LeftSymmetric, 4, 2, 2, 2, -1, {3, 0, 1}, {}},
        {R5, L::LeftAsymmetric, 4, 3, 5, 2, -1, {0, 1, 3}, {}},
        {R5, L::LeftAsymmetric, 4, 3, 6, 1, -1, {0, 2, 3}, {}},
        // RAID 6, five members. Q follows P; Q's coefficients count the data members from
        // the one after Q, wrapping, skipping P.
        {R6, L::LeftSymmetric, 5, 1, 0, 4, 0, {1, 2, 3}, {-1, 0, 1, 2, -1}},
        {R6, L::LeftSymmetric, 5, 1, 1, 3, 4, {0, 1, 2}, {0, 1, 2, -1, -1}},
        {R6, L::LeftSymmetric, 5, 1, 2, 2, 3, {4, 0, 1}, {1, 2, -1, -1, 0}},
        {R6, L::RightSymmetric, 5, 1, 1, 1, 2, {3, 4, 0}, {2, -1, -1, 0, 1}},
        // Asymmetric: data in member order, so the coefficients do not follow the data order.
        {R6, L::LeftAsymmetric, 5, 1, 0, 4, 0, {1, 2, 3}, {-1, 0, 1, 2, -1}},
        {R6, L::LeftAsymmetric, 5, 1, 2, 2, 3, {0, 1, 4}, {1, 2, -1, -1, 0}},
        {R6, L::LeftAsymmetric, 4, 1, 2, 1, 2, {0, 3}, {1, -1, -1, 0}},
        {R6, L::RightAsymmetric, 5, 1, 3, 3, 4, {0, 1, 2}, {0, 1, 2, -1, -1}},
        {R6, L::RightAsymmetric, 5, 1, 4, 4, 0, {1, 2, 3}, {-1, 0, 1, 2, -1}},
        {R6, L::ParityFirst, 5, 1, 3, 0, 1, {2, 3, 4}, {-1, -1, 0, 1, 2}},
        {R6, L::ParityLast, 5, 1, 3, 3, 4, {0, 1, 2}, {0, 1, 2, -1, -1}},
        // The "-6" layouts: the RAID 5 rotation over the first n-1 members, Q on the last.
        {R6, L::LeftSymmetric6, 5, 1, 1, 2, 4, {3, 0, 1}, {0, 1, -1, 2, -1}},
        {R6, L::LeftAsymmetric6, 5, 1, 1, 2, 4, {0, 1, 3}, {0, 1, -1, 2, -1}},
        {R6, L::RightSymmetric6, 5, 1, 5, 1, 4, {2, 3, 0}, {0, -1, 1, 2, -1}},
        {R6, L::RightAsymmetric6, 5, 1, 2, 2, 4, {0, 1, 3}, {0, 1, -1, 2, -1}},
        {R6, L::ParityFirst6, 5, 1, 2, 0, 4, {1, 2, 3}, {-1, 0, 1, 2, -1}},
        // RAID 6 with delay 2.
        {R6, L::LeftSymmetric, 5, 2, 3, 3, 4, {0, 1, 2}, {0, 1, 2, -1, -1}},
    };
    for (const RowCase& c : cases) {
        // Each case builds its own mapping, because level, layout, member count and delay all
        // vary.
        const ArrayMapping mapping(Parity(c.level, c.layout, c.members, c.delay));
        const RowPlan plan = mapping.Plan(c.row);
        const std::string what = std::string(ParityLayoutName(c.layout)) + ", " +
                                 std::to_string(c.members) + " members, delay " +
                                 std::to_string(c.delay) + ", row " + std::to_string(c.row);
        EXPECT_EQ(plan.pMember, c.p) << what;
        EXPECT_EQ(plan.qMember, c.q) << what;
        EXPECT_EQ(DataMembers(plan), c.data) << what;
        // RAID 5 and RAID 4 cases leave the coefficients empty, so only RAID 6 rows are checked
        // here.
        if (!c.qIndexByMember.empty()) {
            EXPECT_EQ(QIndexByMember(plan, c.members), c.qIndexByMember) << what;
        }
    }
}

ArrayGeometry Mirrored(const std::string& layout, int members, std::uint64_t dataSectors) {
    ArrayGeometry g;
    g.level = ArrayLevel::Raid10;
    g.memberCount = members;
    g.blockSectors = 8;
    // A layout that fails to parse is reported, but the test goes on, so the expectations after it
    // fail too.
    EXPECT_TRUE(ParseLayout(layout, g));
    for (int m = 0; m < members; ++m) {
        g.members[m].dataSectors = dataSectors;
        g.members[m].deviceSectors = dataSectors;
    }
    g.imageSectors = DerivedImageSectors(g);
    return g;
}

// Member rows of every copy of image block `block`, as "member:row" text.
std::string Copies(const ArrayMapping& mapping, std::uint64_t block) {
    const SectorPlace place = mapping.Locate(block * 8);
    std::string text;
    for (int j = 0; j < place.plan.copyCount; ++j) {
        const BlockCopy& copy = place.plan.Copy(place.dataIndex, j);
        text += (j ? " " : "") + std::to_string(copy.member) + ":" +
                std::to_string(mapping.CopySector(place.row, copy, 0) / 8);
    }
    return text;
}

TEST(ArrayMapping, Raid10CopiesSitWhereMdsLayoutsPutThem) {
    // near, 2 copies over 3 members:      far, 2 copies over 3 members (6 rows a member):
    //   A1 A1 A2                             A1 A2 A3   rows 0..2: the first copies
    //   A2 A3 A3                             A4 A5 A6
    //   A4 A4 A5                             ...
    //                                        A3 A1 A2   rows 3..5: one member further on
    const ArrayMapping near(Mirrored("n2", 3, 8 * 6));
    // With three members and two copies, each 16-sector, two-block member row closes three data
    // blocks.
    EXPECT_EQ(near.RowHeight(), 16u); // two blocks close three data blocks
    EXPECT_EQ(Copies(near, 0), "0:0 1:0");
    EXPECT_EQ(Copies(near, 1), "2:0 0:1");
    EXPECT_EQ(Copies(near, 2), "1:1 2:1");
    EXPECT_EQ(Copies(near, 3), "0:2 1:2");
    // Six rows × 3 members = 18 blocks. Two copies leave 9 data blocks, which is 72 sectors.
    EXPECT_EQ(near.Geometry().imageSectors, 9u * 8); // 6 rows x 3 members / 2 copies
    const ArrayMapping far(Mirrored("f2", 3, 8 * 6));
    // The far copies start at row 3, half of the 6 rows, one member further on. Block 4 sits at
    // member 1, row 1, so its copy is at member 2, row 4.
    EXPECT_EQ(Copies(far, 0), "0:0 1:3");
    EXPECT_EQ(Copies(far, 2), "2:0 0:3");
    EXPECT_EQ(Copies(far, 4), "1:1 2:4");
    EXPECT_EQ(far.Geometry().imageSectors, 9u * 8);
    // offset, 2 copies over 3 members: each row of blocks repeated one member further on.
    const ArrayMapping offset(Mirrored("o2", 3, 8 * 6));
    // The offset copy goes in the next row, one member further on. Block 3 at 0:2 has its copy at
    // 1:3.
    EXPECT_EQ(Copies(offset, 0), "0:0 1:1");
    EXPECT_EQ(Copies(offset, 2), "2:0 0:1");
    EXPECT_EQ(Copies(offset, 3), "0:2 1:3");
    // near with 3 copies over 4 members: rows of 3 blocks hold 4 data blocks.
    const ArrayMapping near3(Mirrored("n3", 4, 8 * 12));
    EXPECT_EQ(Copies(near3, 1), "3:0 0:1 1:1");
    EXPECT_EQ(Copies(near3, 5), "3:3 0:4 1:4");
    // A far stride counts whole blocks of the smallest data area.
    const ArrayMapping farOdd(Mirrored("f2", 2, 8 * 7 + 3));
    EXPECT_EQ(Copies(farOdd, 1), "1:0 0:3");
}

TEST(ArrayMapping, SurvivesOnlyWhileEveryBlockKeepsACopyOrParityCovers) {
    // Near-2 over four members mirrors {0,1} and {2,3}. Losing 0 and 2 leaves one copy of each
    // block, while losing 0 and 1 takes both copies of block 0.
    EXPECT_TRUE(ArrayMapping(Mirrored("n2", 4, 800)).Survives(0b0101));
    EXPECT_FALSE(ArrayMapping(Mirrored("n2", 4, 800)).Survives(0b0011));
    EXPECT_FALSE(ArrayMapping(Mirrored("n2", 3, 800)).Survives(0b011));
    // Far-2 over four members keeps member 1's blocks far-copied on member 2, so losing 1 and 2
    // together is fatal, while 0 and 2 are not.
    EXPECT_TRUE(ArrayMapping(Mirrored("f2", 4, 800)).Survives(0b0101));
    EXPECT_FALSE(ArrayMapping(Mirrored("f2", 4, 800)).Survives(0b0110));
    // RAID 6 survives any two absent members (here 0 and 4) but not three. RAID 5 does not survive
    // two.
    EXPECT_TRUE(
        ArrayMapping(Parity(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5)).Survives(0b10001));
    EXPECT_FALSE(
        ArrayMapping(Parity(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5)).Survives(0b10101));
    EXPECT_FALSE(
        ArrayMapping(Parity(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 5)).Survives(0b00011));
    // ValidateGeometry returns an empty string when the geometry is acceptable. Otherwise it
    // returns this text, which is compared exactly.
    EXPECT_EQ(ValidateGeometry(Parity(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5), 0b10101),
              "RAID 6 can do without two members, not three");
}

TEST(ArrayMapping, SpansConcatenateMembersOfAnySize) {
    ArrayGeometry g;
    g.level = ArrayLevel::Linear;
    g.memberCount = 3;
    g.blockSectors = 16;
    // A zero-length member and a member that ends part-way through a block are both allowed in a
    // span.
    const std::uint64_t sizes[] = {40, 0, 21};
    for (int m = 0; m < 3; ++m) {
        g.members[m].dataStart = 100 * (m + 1);
        g.members[m].dataSectors = sizes[m];
    }
    g.imageSectors = DerivedImageSectors(g);
    // 40 + 0 + 21 = 61 sectors. The empty member adds nothing.
    ASSERT_EQ(g.imageSectors, 61u);
    const ArrayMapping mapping(g);
    EXPECT_EQ(mapping.RowCount(), 5u); // 16 + 16 + 8 of member 1, 16 + 5 of member 3
    // Rows never cross a member boundary, so member 0's last row holds only its remaining 8
    // sectors.
    EXPECT_EQ(mapping.RowImageSectors(2), 8u);
    EXPECT_EQ(mapping.RowImageStart(3), 40u);
    // Sector 57 is 17 sectors past member 3's image start of 40. It falls at 300 + 17 = 317 on
    // that member, 1 sector into the fifth row, whose 5 sectors leave 4.
    const SectorPlace place = mapping.Locate(57);
    EXPECT_EQ(place.member, 2);
    EXPECT_EQ(place.memberSector, 300u + 17);
    EXPECT_EQ(place.sectorsLeftInBlock, 4u);
    EXPECT_EQ(mapping.BandSpan(0, 1, 3).firstSector, 116u);
    EXPECT_EQ(mapping.BandSpan(0, 1, 3).sectorCount, 24u);
    EXPECT_EQ(mapping.BandSpan(2, 1, 3).sectorCount, 16u);
    EXPECT_EQ(mapping.BandSpan(1, 0, 5).sectorCount, 0u);
}

// Every image block lands where the test striper, by its own arithmetic, puts it.
TEST(ArrayMapping, AgreesWithTheIndependentStriperForEveryKind) {
    using L = ParityLayout;
    std::vector<test::StripeGeometry> cases;
    for (L layout : {L::LeftAsymmetric, L::RightAsymmetric, L::LeftSymmetric, L::RightSymmetric,
                     L::ParityFirst, L::ParityLast}) {
        for (int members : {3, 4, 7}) {
            test::StripeGeometry g{1, layout, members, 16, 0};
            g.level = ArrayLevel::Raid5;
            g.parityDelay = members == 4 ? 3 : 1;
            cases.push_back(g);
        }
    }
    for (L layout : {L::LeftAsymmetric, L::RightAsymmetric, L::LeftSymmetric, L::RightSymmetric,
                     L::ParityFirst, L::ParityLast, L::LeftAsymmetric6, L::RightAsymmetric6,
                     L::LeftSymmetric6, L::RightSymmetric6, L::ParityFirst6}) {
        for (int members : {4, 5, 9}) {
            test::StripeGeometry g{1, layout, members, 8, 0};
            g.level = ArrayLevel::Raid6;
            g.parityDelay = members == 5 ? 2 : 1;
            g.dataStarts.clear();
            for (int m = 0; m < members; ++m) {
                g.dataStarts.push_back(m * 63);
            }
            cases.push_back(g);
        }
    }
    for (int members : {2, 3, 5}) {
        test::StripeGeometry g{0, L::LeftSymmetric, members, 8, 2048};
        g.level = ArrayLevel::Raid10;
        g.nearCopies = 2;
        cases.push_back(g);
        g.nearCopies = 1;
        g.farCopies = 2;
        cases.push_back(g);
        g.offsetCopies = true;
        cases.push_back(g);
    }
    test::StripeGeometry raid1{0, L::LeftSymmetric, 3, 8, 63};
    raid1.level = ArrayLevel::Raid1;
    cases.push_back(raid1);
    test::StripeGeometry raid4{0, L::ParityLast, 5, 8, 0};
    raid4.level = ArrayLevel::Raid4;
    cases.push_back(raid4);
    test::StripeGeometry raid0{0, L::LeftSymmetric, 5, 24, 7};
    raid0.level = ArrayLevel::Raid0;
    cases.push_back(raid0);

    for (test::StripeGeometry& c : cases) {
        // 360 blocks fill whole rows for every member count and parity count used here.
        const std::uint64_t blocks = 4 * 9 * 10; // whole rows of every kind here
        const std::uint64_t k = c.memberCount;
        if (c.farCopies > 1 && !c.offsetCopies) {
            // Far copies need copies × ceil(blocks / members) blocks per member. For 5 members
            // that is 2 × 72 × 8 = 1152 sectors. Offset layouts are excluded and keep the ordinary
            // size.
            c.farDataSectors = c.farCopies * ((blocks + k - 1) / k) * c.blockSectors;
        }
        ArrayGeometry g;
        g.level = *c.level;
        g.layout = c.layout;
        g.nearCopies = c.nearCopies;
        g.farCopies = c.farCopies;
        g.offsetCopies = c.offsetCopies;
        g.blockSectors = c.blockSectors;
        g.parityDelay = c.parityDelay;
        g.memberCount = c.memberCount;
        for (int m = 0; m < c.memberCount; ++m) {
            g.members[m].dataStart = test::DataStartOf(c, m);
            // Non-far members get twice the image in sectors, so no copy runs off a member's data
            // area.
            g.members[m].dataSectors =
                c.farDataSectors > 0 ? c.farDataSectors : 2 * blocks * c.blockSectors;
        }
        g.imageSectors = blocks * c.blockSectors;
        ASSERT_EQ(ValidateGeometry(g, 0), "") << test::Describe(c);
        const ArrayMapping mapping(g);
        for (std::uint64_t b = 0; b < blocks; ++b) {
            const std::vector<test::BlockPlace> expected = test::PlaceCopies(c, b);
            // Sector 3 of each block is located, and the copy is asked for at offset 3. This
            // checks that the offset within the block carries through to every copy, not only that
            // the block start is right.
            const SectorPlace place = mapping.Locate(b * c.blockSectors + 3);
            ASSERT_EQ(place.plan.copyCount, int(expected.size())) << test::Describe(c);
            for (int j = 0; j < place.plan.copyCount; ++j) {
                const BlockCopy& copy = place.plan.Copy(place.dataIndex, j);
                ASSERT_EQ(copy.member, expected[j].member)
                    << test::Describe(c) << ", block " << b << ", copy " << j;
                ASSERT_EQ(mapping.CopySector(place.row, copy, 3), expected[j].memberSector + 3)
                    << test::Describe(c) << ", block " << b << ", copy " << j;
            }
            // Levels without parity leave pMember and qMember negative, so those comparisons are
            // skipped.
            if (place.plan.pMember >= 0) {
                ASSERT_EQ(place.plan.pMember, test::ParityMember(c, place.row))
                    << test::Describe(c);
            }
            if (place.plan.qMember >= 0) {
                ASSERT_EQ(place.plan.qMember, test::QMember(c, place.row)) << test::Describe(c);
            }
        }
    }
}

TEST(ArrayMapping, ThirtyTwoMembersFillTheTablesAndMoreGiveAnEmptyMapping) {
    // 32 members use every entry of the per-member tables; a geometry of 33 or 34 (a
    // detected reading with absent slots added) has no place in them: its mapping holds no
    // rows and no data blocks, and nothing asked of it reaches past the tables.
    using L = ParityLayout;
    for (const ArrayLevel level : {ArrayLevel::Raid5, ArrayLevel::Raid6}) {
        for (const L layout : {L::LeftSymmetric, L::LeftAsymmetric, L::ParityFirst}) {
            const ArrayMapping full(Parity(level, layout, 32));
            // RAID 6 rows lose two members to P and Q, and RAID 5 rows lose one.
            const int parity = level == ArrayLevel::Raid6 ? 2 : 1;
            for (std::uint64_t row = 0; row < 40; ++row) {
                const RowPlan plan = full.Plan(row);
                ASSERT_EQ(plan.dataCount, 32 - parity);
                std::vector<int> members = DataMembers(plan);
                members.push_back(plan.pMember);
                if (parity == 2) {
                    members.push_back(plan.qMember);
                }
                // Sorted, the data members plus P (and Q) must read 0..31. Every member therefore
                // appears exactly once per row, with no duplicate and no gap.
                std::sort(members.begin(), members.end());
                for (int m = 0; m < 32; ++m) {
                    ASSERT_EQ(members[m], m) << "row " << row;
                }
            }
            // A count of 0 is checked alongside the over-wide counts. Each query must come back
            // empty, with no rows, data blocks or sectors.
            for (const int count : {33, 34, 0}) {
                ArrayGeometry g = Parity(level, layout, 32);
                g.memberCount = count;
                const ArrayMapping wide(g);
                EXPECT_EQ(wide.RowCount(), 0u) << count;
                EXPECT_EQ(wide.Plan(5).dataCount, 0) << count;
                EXPECT_EQ(wide.Window(3, 33).sectorCount, 0u) << count;
                EXPECT_EQ(wide.BandSpan(40, 0, 4).sectorCount, 0u) << count;
                EXPECT_EQ(wide.Locate(100).plan.dataCount, 0) << count;
            }
        }
    }
    // The span path has its own row table, so an over-wide span is checked separately.
    ArrayGeometry span = Parity(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 32);
    span.level = ArrayLevel::Linear;
    span.memberCount = 33;
    const ArrayMapping wideSpan(span);
    EXPECT_EQ(wideSpan.RowCount(), 0u);
    EXPECT_EQ(wideSpan.Plan(0).dataCount, 0);
    EXPECT_EQ(wideSpan.RowImageStart(7), 0u);
}

TEST(GaloisField, AgreesWithMultiplicationBitByBit) {
    // Multiplies bit by bit: it adds a for each set bit of b, doubles a, and reduces by 0x11d
    // whenever the doubled value reaches bit 8.
    const auto slow = [](int a, int b) {
        int p = 0;
        for (; b != 0; b >>= 1) {
            if (b & 1) {
                p ^= a;
            }
            a <<= 1;
            if (a & 0x100) {
                a ^= 0x11d;
            }
        }
        return p;
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // All 65536 pairs are compared, and every non-zero value must multiply with its
            // inverse to give 1.
            ASSERT_EQ(gf::Mul(std::uint8_t(a), std::uint8_t(b)), slow(a, b)) << a << " x " << b;
        }
        if (a != 0) {
            ASSERT_EQ(gf::Mul(std::uint8_t(a), gf::Inverse(std::uint8_t(a))), 1) << a;
        }
    }
    // 2^8 reduces as 0x100 ^ 0x11d = 0x1d.
    EXPECT_EQ(gf::PowerOfTwo(8), 0x1d);
    // A negative power is defined as a power of the inverse, so 2^-1 must equal the inverse of 2.
    EXPECT_EQ(gf::PowerOfTwo(-1), gf::Inverse(2));
    // The vector forms against the scalar product, over lengths that leave tails.
    for (std::size_t length : {1u, 15u, 16u, 31u, 33u, 4096u, 4097u + 64u}) {
        const auto x = test::PatternBytes(length, length);
        const auto y = test::PatternBytes(length, length + 1);
        std::vector<std::byte> out(length);
        gf::MulConst2(out.data(), x.data(), 0x8e, y.data(), 0x03, length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(int(out[i]), slow(0x8e, int(x[i])) ^ slow(0x03, int(y[i]))) << i;
        }
        gf::MulConst(out.data(), x.data(), 0xd7, length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(int(out[i]), slow(0xd7, int(x[i]))) << i;
        }
        // Q of three sources by Horner's rule, the middle one zeros.
        const std::byte* sources[] = {x.data(), nullptr, y.data()};
        gf::QSyndrome(out.data(), sources, 3, length);
        for (std::size_t i = 0; i < length; ++i) {
            ASSERT_EQ(int(out[i]), int(x[i]) ^ slow(4, int(y[i]))) << i;
        }
    }
}

} // namespace
} // namespace orvane
