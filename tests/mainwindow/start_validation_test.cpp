#include "mainwindow/StartValidation.h"

#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace orvane {
namespace {

struct SlotCase {
    const char* name;
    std::uint16_t raidLevel;
    std::vector<std::string> slots;
    std::optional<std::string> message;
    std::vector<std::uint16_t> members; // expected slots on success
    std::int64_t memberSectors;         // expected on success
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.name;
}

// Sizes in sectors of the disks the cases use; disk 7 reads as 0 (no size known).
std::int64_t SectorsOf(std::uint16_t disk) {
    static const std::map<std::uint16_t, std::int64_t> sizes{{0, 4000}, {1, 3000}, {2, 5000},
                                                             {3, 3500}, {7, 0},    {12, 2500}};
    const auto it = sizes.find(disk);
    return it == sizes.end() ? 0 : it->second;
}

class FillMembersTest : public testing::TestWithParam<SlotCase> {};

TEST_P(FillMembersTest, ChecksSlotsAndFoldsTheSmallestSize) {
    const SlotCase& c = GetParam();
    ArrangementJob job;
    job.raidLevel = c.raidLevel;
    job.memberCount = static_cast<std::uint16_t>(c.slots.size());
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
        SlotCase{"AllFour",
                 1,
                 {"A   Disk 0", "B   Disk 1", "C   Disk 2", "D   Disk 3"},
                 std::nullopt,
                 {0, 1, 2, 3},
                 3000},
        SlotCase{"FirstBlank",
                 1,
                 {"", "B   Disk 1", "C   Disk 2", "D   Disk 3"},
                 std::nullopt,
                 {kBlankMember, 1, 2, 3},
                 3000},
        SlotCase{"LastBlank",
                 1,
                 {"A   Disk 0", "C   Disk 2", ""},
                 std::nullopt,
                 {0, 2, kBlankMember},
                 4000},
        SlotCase{"TwoBlanks", 1, {"A   Disk 0", "", ""}, kSlot, {}, 0},
        SlotCase{"BlankUnderRaid0", 0, {"A   Disk 0", "", "C   Disk 2"}, kSlot, {}, 0},
        SlotCase{"AllEmpty", 1, {"", "", ""}, kSlot, {}, 0},
        SlotCase{"OneAndTwelve",
                 1,
                 {"A   Disk 1", "Wide model name   Disk 12", "C   Disk 2"},
                 std::nullopt,
                 {1, 12, 2},
                 2500},
        SlotCase{"TwelveTwice", 1, {"A   Disk 12", "B   Disk 12", "C   Disk 2"}, kDuplicate, {}, 0},
        SlotCase{"ZeroSizeDoesNotLower",
                 1,
                 {"A   Disk 7", "B   Disk 1", "C   Disk 0"},
                 std::nullopt,
                 {7, 1, 0},
                 3000},
        SlotCase{"AllZeroSizes",
                 1,
                 {"A   Disk 7", "", "B   Disk 9"},
                 std::nullopt,
                 {7, kBlankMember, 9},
                 0},
        SlotCase{"NoBlankInLabel", 1, {"Disk0", "B   Disk 1", "C   Disk 2"}, kSlot, {}, 0},
        SlotCase{
            "ThreeCharsAfterBlank", 1, {"A   Disk 100", "B   Disk 1", "C   Disk 2"}, kSlot, {}, 0}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(DiskNumberOfLabel, ReadsLeadingDigitsAfterTheLastBlank) {
    EXPECT_EQ(DiskNumberOfLabel("Model with blanks   Disk 31"), 31);
    EXPECT_EQ(DiskNumberOfLabel("m   Disk 3x"), 3);
    EXPECT_EQ(DiskNumberOfLabel("m   Disk ab"), 0);
    EXPECT_EQ(DiskNumberOfLabel("m   Disk "), 0);
    EXPECT_EQ(DiskNumberOfLabel("nodigits"), std::nullopt);
    EXPECT_EQ(DiskNumberOfLabel("m   Disk 123"), std::nullopt);
}

} // namespace
} // namespace orvane
