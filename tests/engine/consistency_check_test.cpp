// The consistency check on arrays striped by the test striper, with blocks of some members
// changed afterwards: exactly the rows changed disagree, and on RAID 6 the member changed is
// the one named (whichever block of the row it holds: data, P or Q).

#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/ConsistencyCheck.h"
#include "orvane/geometry/ArrayMapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <unistd.h>

namespace orvane {
namespace {

using test::StripeGeometry;

// One member's block of a row, changed.
struct Change {
    // The member's index into MemberPaths() and report.blame, and a row below kRows whose block on
    // that member is changed.
    int member;
    std::uint64_t row;
};

// On RAID 4 and 5 blamed stays empty, as no member's blame row count is expected above zero;
// unexplained is the expected rowsUnexplained, zero unless a case sets it.
struct Case {
    const char* name;
    ArrayLevel level;
    ParityLayout layout;
    int members;
    std::vector<Change> changes;
    std::map<int, std::uint64_t> blamed; // member: rows it alone explains (RAID 6)
    std::uint64_t unexplained = 0;
};

// 16 sectors per block and 40 rows: the image built below fills exactly kRows rows, which the
// RowCount assertion checks.
constexpr std::uint32_t kBlockSectors = 16;
constexpr std::uint64_t kRows = 40;

// One change per row from first up to kRows - 1, as a member gone stale from some point would
// leave it; FromRowOn(3, 25) gives 15 changes, rows 25 to 39.
std::vector<Change> FromRowOn(int member, std::uint64_t first) {
    std::vector<Change> changes;
    for (std::uint64_t row = first; row < kRows; ++row)
        changes.push_back({member, row});
    return changes;
}

// With 6 members the step is 7, so member m takes the rows with row % 7 == m: no row is changed
// twice, and rows with remainder 6 stay untouched.
std::vector<Change> EveryMemberOnce(int members) {
    std::vector<Change> changes;
    for (int member = 0; member < members; ++member) {
        // Rows member, members + member, ...: over a rotation each member holds data, P and Q.
        for (std::uint64_t row = static_cast<std::uint64_t>(member); row < kRows;
             row += static_cast<std::uint64_t>(members) + 1)
            changes.push_back({member, row});
    }
    return changes;
}

// Changes per member, which equals the rows each member alone explains only while no row holds two
// changes.
std::map<int, std::uint64_t> Counted(const std::vector<Change>& changes) {
    std::map<int, std::uint64_t> counts;
    for (const Change& change : changes)
        ++counts[change.member];
    return counts;
}

class ConsistencyCheckTest : public testing::TestWithParam<Case> {};

TEST_P(ConsistencyCheckTest, NamesTheRowsAndTheMemberChanged) {
    const Case& c = GetParam();
    StripeGeometry geometry{c.level == ArrayLevel::Raid6 ? 0 : 1, c.layout, c.members,
                            kBlockSectors, 64};
    geometry.level = c.level;
    // Data blocks per row: one parity block comes off, two on RAID 6. A 6-member RAID 6 has 4, so
    // its image is 40 * 4 * 16 sectors.
    const int dataCount = c.members - (c.level == ArrayLevel::Raid6 ? 2 : 1);
    std::vector<std::byte> image(kRows * dataCount * kBlockSectors * kSectorBytes);
    // A fixed seed gives every run the same image bytes.
    std::mt19937_64 random(7);
    for (std::byte& b : image)
        b = static_cast<std::byte>(random());
    test::TempFolder folder;
    const test::StripedArray array(folder, geometry, image);
    ArrangementJob job;
    array.FillJob(job);
    const ArrayMapping mapping(job.Geometry());
    ASSERT_EQ(mapping.RowCount(), kRows);

    std::map<std::uint64_t, bool> changedRows;
    for (const Change& change : c.changes) {
        // The member's span for the row: firstSector times kSectorBytes is the span's byte offset
        // in the member file.
        const MemberSpan window = mapping.Window(change.row, change.member);
        const int fd = ::open(array.MemberPaths()[change.member].c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // One byte in the block's middle, and its last byte, each member's at its own place
        // and by its own value: two blocks changed alike would look like one changed Q.
        const off_t middle =
            static_cast<off_t>(window.firstSector * kSectorBytes + 777 + 13 * change.member);
        const off_t last =
            static_cast<off_t>((window.firstSector + window.sectorCount) * kSectorBytes - 1);
        for (const off_t at : {middle, last}) {
            unsigned char byte = 0;
            ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
            // XOR with a nonzero value always changes the byte, and 0x5a + member gives each
            // member a different value.
            byte ^= static_cast<unsigned char>(0x5a + change.member);
            ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
        }
        ::close(fd);
        // A map keyed by row counts two changes in one row as one inconsistent row, as in
        // Raid6TwoBlocksOfARow.
        changedRows[change.row] = true;
    }

    test::RecordingProgress progress;
    const ConsistencyReport report = CheckConsistency(job, progress);
    ASSERT_EQ(report.error, "");
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.rowsChecked, kRows);
    EXPECT_EQ(report.rowsUnreadable, 0u);
    EXPECT_EQ(report.rowsInconsistent, changedRows.size());
    // Only the image's data sectors are counted, not the parity sectors read with them.
    EXPECT_EQ(report.checkedSectors, image.size() / kSectorBytes);

    // The ranges: exactly the image sectors of the rows changed, adjacent rows merged.
    std::vector<SectorRange> expected;
    // The map yields rows in ascending order, so a row whose image start meets the last range's
    // end extends it; FromRowOn(1, 30) makes rows 30 to 39 one range.
    for (const auto& [row, changed] : changedRows) {
        const std::uint64_t start = mapping.RowImageStart(row);
        const std::uint64_t count = mapping.RowImageSectors(row);
        if (!expected.empty() && expected.back().start + expected.back().count == start)
            expected.back().count += count;
        else
            expected.push_back({start, count});
    }
    EXPECT_EQ(report.inconsistentRanges, expected);

    std::map<int, std::uint64_t> blamed;
    // Members with zero blame rows are left out, so a case's empty blamed map means no member was
    // blamed.
    for (int member = 0; member < c.members; ++member) {
        if (report.blame[member].rows > 0)
            blamed[member] = report.blame[member].rows;
    }
    EXPECT_EQ(blamed, c.blamed);
    // Row 7 with two members changed is explained by no single member, which gives the 1 expected
    // there.
    EXPECT_EQ(report.rowsUnexplained, c.unexplained);
    ASSERT_FALSE(progress.byteFigures.empty());
    // The last progress figure must be the whole image in bytes.
    EXPECT_EQ(progress.byteFigures.back(), static_cast<std::int64_t>(image.size()));
}

// Made once, so each case's changes and its Counted blame come from the same vector.
const auto kRaid6Stale = FromRowOn(3, 25);
const auto kRaid6EveryMember = EveryMemberOnce(6);

INSTANTIATE_TEST_SUITE_P(
    Arrays, ConsistencyCheckTest,
    testing::Values(
        Case{"Raid5Agrees", ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 4, {}, {}},
        Case{"Raid5OneBlock", ArrayLevel::Raid5, ParityLayout::LeftAsymmetric, 4, {{2, 3}}, {}},
        Case{"Raid5StaleMember",
             ArrayLevel::Raid5,
             ParityLayout::LeftSymmetric,
             5,
             FromRowOn(1, 30),
             {}},
        Case{"Raid4OneBlock", ArrayLevel::Raid4, ParityLayout::ParityLast, 3, {{1, 0}}, {}},
        Case{"Raid6Agrees", ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5, {}, {}},
        Case{"Raid6EveryMemberDataPAndQ", ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 6,
             kRaid6EveryMember, Counted(kRaid6EveryMember)},
        Case{"Raid6StaleMember", ArrayLevel::Raid6, ParityLayout::RightAsymmetric, 5, kRaid6Stale,
             Counted(kRaid6Stale)},
        Case{"Raid6TwoBlocksOfARow",
             ArrayLevel::Raid6,
             ParityLayout::LeftSymmetric,
             6,
             {{0, 7}, {4, 7}},
             {},
             1}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ConsistencyCheck, OnlyACompleteArrayWithParityIsChecked) {
    // 8 rows of 3 data blocks fit both the 4-member RAID 5 and the 3-member RAID 0.
    std::vector<std::byte> image(8 * 3 * kBlockSectors * kSectorBytes, std::byte{1});
    test::TempFolder folder;
    StripeGeometry raid5{1, ParityLayout::LeftSymmetric, 4, kBlockSectors, 0};
    const test::StripedArray array5(folder, raid5, image);
    test::RecordingProgress progress;
    ArrangementJob degraded;
    array5.FillJob(degraded, 2);
    // Errors are matched by a part of their text only.
    EXPECT_NE(CheckConsistency(degraded, progress).error.find("complete array"), std::string::npos);

    test::TempFolder folder0;
    StripeGeometry raid0{0, ParityLayout::LeftSymmetric, 3, kBlockSectors, 0};
    const test::StripedArray array0(folder0, raid0, image);
    ArrangementJob striped;
    array0.FillJob(striped);
    EXPECT_NE(CheckConsistency(striped, progress).error.find("parity"), std::string::npos);
}

} // namespace
} // namespace orvane
