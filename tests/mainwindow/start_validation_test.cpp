/*
 * Checks FillMembers, which takes an ArrangementJob, the slot choices and a size lookup, and
 * either returns a message or fills job.members and job.memberSectors, and EnoughSlotsFilled,
 * which decides from the RAID level and the slot counts whether setup may start. Each SlotCase
 * runs through a fresh job. The expected members and size are compared only when no message is
 * expected. Level 1 may leave exactly one slot blank, shown as kBlankMember, level 0 may leave
 * none, and a disk chosen twice is refused.
 */
#include "mainwindow/StartValidation.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace orvane {
namespace {

struct SlotCase {
    const char* name;
    std::uint16_t raidLevel;
    std::vector<std::optional<std::uint16_t>> slots;
    std::optional<std::string> message;
    std::vector<std::uint16_t> members; // expected slots on success
    std::int64_t memberSectors;         // expected on success
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.name;
}

// Sizes in sectors of the disks the cases use; disk 7 reads as 0 (no size known).
std::int64_t SectorsOf(std::uint16_t disk) {
    // Disk 9 has no entry, so it takes the end() branch and reads as 0, like disk 7.
    static const std::map<std::uint16_t, std::int64_t> sizes{{0, 4000}, {1, 3000}, {2, 5000},
                                                             {3, 3500}, {7, 0},    {12, 2500}};
    const auto it = sizes.find(disk);
    return it == sizes.end() ? 0 : it->second;
}

class FillMembersTest : public testing::TestWithParam<SlotCase> {};

// memberSectors is the smallest non-zero size: AllFour gives min(4000, 3000, 5000, 3500) = 3000.
// In ZeroSizeDoesNotLower, disk 7's 0 is skipped, so 3000 from disk 1 beats 4000 from disk 0.
TEST_P(FillMembersTest, ChecksSlotsAndFoldsTheSmallestSize) {
    const SlotCase& c = GetParam();
    ArrangementJob job;
    job.raidLevel = c.raidLevel;
    job.memberCount = static_cast<std::uint16_t>(c.slots.size());
    // Preset so the cases prove FillMembers overwrites the size: AllZeroSizes expects 0, not
    // 123456.
    job.memberSectors = 123456; // left over from an earlier job

    const std::optional<std::string> message = FillMembers(job, c.slots, SectorsOf);

    EXPECT_EQ(message, c.message);
    if (!c.message) {
        for (std::size_t i = 0; i < c.members.size(); ++i)
            EXPECT_EQ(job.members[i], c.members[i]) << "slot " << i;
        EXPECT_EQ(job.memberSectors, c.memberSectors);
    }
}

const std::string kSlot = kSlotMessage;
const std::string kDuplicate = kDuplicateDiskMessage;

INSTANTIATE_TEST_SUITE_P(
    Slots, FillMembersTest,
    testing::Values(
        SlotCase{"AllFour", 1, {0, 1, 2, 3}, std::nullopt, {0, 1, 2, 3}, 3000},
        SlotCase{
            "FirstBlank", 1, {std::nullopt, 1, 2, 3}, std::nullopt, {kBlankMember, 1, 2, 3}, 3000},
        SlotCase{"LastBlank", 1, {0, 2, std::nullopt}, std::nullopt, {0, 2, kBlankMember}, 4000},
        SlotCase{"TwoBlanks", 1, {0, std::nullopt, std::nullopt}, kSlot, {}, 0},
        SlotCase{"BlankUnderRaid0", 0, {0, std::nullopt, 2}, kSlot, {}, 0},
        SlotCase{"AllEmpty", 1, {std::nullopt, std::nullopt, std::nullopt}, kSlot, {}, 0},
        SlotCase{"OneAndTwelve", 1, {1, 12, 2}, std::nullopt, {1, 12, 2}, 2500},
        SlotCase{"TwelveTwice", 1, {12, 12, 2}, kDuplicate, {}, 0},
        SlotCase{"ZeroSizeDoesNotLower", 1, {7, 1, 0}, std::nullopt, {7, 1, 0}, 3000},
        SlotCase{"AllZeroSizes", 1, {7, std::nullopt, 9}, std::nullopt, {7, kBlankMember, 9}, 0}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(EnoughSlotsFilled, RaidFiveMayLeaveOneSlotEmpty) {
    struct Case {
        std::uint16_t level;
        int slots, filled;
        bool enough;
    };
    for (const Case& c :
         {Case{1, 4, 3, true}, Case{1, 4, 4, true}, Case{1, 4, 2, false}, Case{1, 3, 1, false},
          Case{0, 3, 2, false}, Case{0, 3, 3, true}, Case{1, 0, 0, false}}) {
        // Level 1 passes with at most one slot unfilled (3 or 4 of 4). Level 0 needs every slot,
        // and 0 of 0 is refused even though nothing is missing.
        EXPECT_EQ(EnoughSlotsFilled(c.level, c.slots, c.filled), c.enough)
            << "level " << c.level << ", " << c.filled << " of " << c.slots;
    }
}

} // namespace
} // namespace orvane
