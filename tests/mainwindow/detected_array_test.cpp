// The window's form of a detected geometry: what its lists can hold is filled in, everything
// else is told why not; and the raid-mount command line of the window's array.

#include "mainwindow/DetectedArray.h"
#include "mainwindow/ViewCommand.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Block sizes, in sectors, that the window's block-size list offers; a candidate whose block is
// not among them cannot fit, as BlockNotListed shows with 4096.
const std::vector<std::uint32_t> kBlockSizes{8, 16, 32, 64, 128, 256, 512, 1024};
// Disk counts the window's count list offers; the 2-member and 6-member cases fall outside them
// and are refused with their member count in the reason.
const std::vector<int> kDiskCounts{3, 4, 5};

// Builds a RAID 5 candidate with only level, layout, block, start and order set; every other field
// keeps its default, so each case below changes just the one field it is about.
detect::Candidate Raid5(ParityLayout layout, std::uint32_t block, std::uint64_t start,
                        std::vector<int> order) {
    detect::Candidate c;
    c.level = 5;
    c.layout = layout;
    c.blockSectors = block;
    c.dataStart = start;
    c.order = std::move(order);
    return c;
}

// One row of the table: raidLevel and layoutKind are checked only when fits is true, and why only
// when it is false, as a substring of the reason.
struct FitCase {
    const char* name;
    detect::Candidate candidate;
    bool fits;
    std::uint16_t raidLevel;  // when it fits
    std::uint16_t layoutKind; // when it fits
    const char* why;          // a part of the reason when it does not
};

class FitToWindowCases : public ::testing::TestWithParam<FitCase> {};

// On a fit, block size and member order must pass through unchanged and the reason must stay
// empty; on a refusal the reason must hold the case's fragment and is printed with any failing
// check.
TEST_P(FitToWindowCases, FitsOrSaysWhy) {
    const FitCase& c = GetParam();
    std::string why;
    const std::optional<WindowArray> fit = FitToWindow(c.candidate, kBlockSizes, kDiskCounts, why);
    ASSERT_EQ(fit.has_value(), c.fits) << why;
    if (fit) {
        EXPECT_EQ(fit->raidLevel, c.raidLevel);
        EXPECT_EQ(fit->layoutKind, c.layoutKind);
        EXPECT_EQ(fit->blockSectors, c.candidate.blockSectors);
        EXPECT_EQ(fit->order, c.candidate.order);
        EXPECT_EQ(why, "");
    } else {
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// Copies the candidate, applies change to the copy and returns it; the cases pass captureless
// lambdas, which convert to this function pointer.
detect::Candidate With(detect::Candidate c, void (*change)(detect::Candidate&)) {
    change(c);
    return c;
}

// By the table, a fitted raidLevel of 1 goes with level 5 and 0 with level 0; for RAID 5, kind 0
// pairs left-symmetric from sector 63 and kind 1 left-asymmetric from sector 0, while the two RAID
// 0 rows get their kind from the data start alone, whatever the layout.
INSTANTIATE_TEST_SUITE_P(
    Candidates, FitToWindowCases,
    ::testing::Values(
        FitCase{"Software", Raid5(ParityLayout::LeftSymmetric, 128, 63, {2, 0, 1}), true, 1, 0, ""},
        FitCase{"HardwareOneAbsent", Raid5(ParityLayout::LeftAsymmetric, 64, 0, {1, -1, 0, 2}),
                true, 1, 1, ""},
        FitCase{"HardwareRaid0",
                With(Raid5(ParityLayout::LeftSymmetric, 16, 0, {1, 0, 2}),
                     [](detect::Candidate& c) { c.level = 0; }),
                true, 0, 1, ""},
        FitCase{"SoftwareRaid0",
                With(Raid5(ParityLayout::RightSymmetric, 128, 63, {1, 0, 2}),
                     [](detect::Candidate& c) { c.level = 0; }),
                true, 0, 0, ""},
        FitCase{"EqualPerMemberStarts",
                With(Raid5(ParityLayout::LeftAsymmetric, 32, 5, {0, 1, 2}),
                     [](detect::Candidate& c) {
                         // Members all starting at the same sector fit, and the expected kind 1
                         // follows these equal starts of 0 rather than the dataStart of 5.
                         c.dataStarts = {0, 0, 0};
                     }),
                true, 1, 1, ""},
        FitCase{"SoftwareStartOtherBlock", Raid5(ParityLayout::LeftSymmetric, 64, 63, {0, 1, 2}),
                false, 0, 0, "match neither"},
        FitCase{"SoftwareLayoutAtZero", Raid5(ParityLayout::LeftSymmetric, 128, 0, {0, 1, 2}),
                false, 0, 0, "left-symmetric"},
        FitCase{"OtherLayout", Raid5(ParityLayout::RightAsymmetric, 128, 0, {0, 1, 2}), false, 0, 0,
                "right-asymmetric"},
        FitCase{"OtherStart", Raid5(ParityLayout::LeftAsymmetric, 128, 2048, {0, 1, 2}), false, 0,
                0, "sector 2048"},
        FitCase{"BlockNotListed", Raid5(ParityLayout::LeftAsymmetric, 4096, 0, {0, 1, 2}), false, 0,
                0, "4096 sectors"},
        FitCase{"TwoAbsent", Raid5(ParityLayout::LeftAsymmetric, 64, 0, {0, -1, -1, 1, 2}), false,
                0, 0, "More than one member"},
        FitCase{"TooManyMembers", Raid5(ParityLayout::LeftAsymmetric, 64, 0, {0, 1, 2, 3, 4, 5}),
                false, 0, 0, "6 members"},
        FitCase{"TwoMembers",
                With(Raid5(ParityLayout::LeftSymmetric, 64, 0, {0, 1}),
                     [](detect::Candidate& c) { c.level = 0; }),
                false, 0, 0, "2 members"},
        FitCase{"Raid0Absent",
                With(Raid5(ParityLayout::LeftSymmetric, 64, 0, {0, -1, 1}),
                     [](detect::Candidate& c) { c.level = 0; }),
                false, 0, 0, "RAID 0"},
        FitCase{"Raid6",
                With(Raid5(ParityLayout::LeftSymmetric, 64, 0, {0, 1, 2, 3}),
                     [](detect::Candidate& c) { c.level = 6; }),
                false, 0, 0, "RAID 6"},
        FitCase{"DelayedParity",
                With(Raid5(ParityLayout::LeftAsymmetric, 64, 0, {0, 1, 2}),
                     [](detect::Candidate& c) { c.parityDelay = 16; }),
                false, 0, 0, "16 rows"},
        FitCase{"PerMemberStarts",
                With(Raid5(ParityLayout::LeftAsymmetric, 64, 0, {0, 1, 2}),
                     [](detect::Candidate& c) {
                         // Member 2 starting 8 sectors after the others cannot be given one data
                         // start, so the reason names different sectors.
                         c.dataStarts = {0, 0, 8};
                     }),
                false, 0, 0, "different sectors"},
        FitCase{"PartOfEachMember",
                With(Raid5(ParityLayout::LeftAsymmetric, 64, 0, {0, 1, 2}),
                     [](detect::Candidate& c) {
                         // Setting a size for each member is refused, with a reason about using
                         // only part of each member.
                         c.memberSectors = {1000, 1000, 1000};
                     }),
                false, 0, 0, "part of each member"}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// ViewArguments turns a job into raid-mount's arguments: raidLevel 1 becomes --level 5, and member
// paths follow slot order, each found through devicePaths by the slot's disk number.
TEST(ViewArguments, TheWindowsArraysAsRaidMountTakesThem) {
    ArrangementJob job;
    job.raidLevel = 1;
    job.layoutKind = 0;
    job.parityLayout = LayoutForKind(0);
    job.memberCount = 3;
    job.blockSectors = 128;
    job.dataStartSector = 63;
    // members is reset first so that only the three slots set below carry disk numbers; slot 0
    // holds disk 4, whose path is devicePaths[4].
    job.members = {};
    job.members[0] = 4;
    // A blank slot is passed as the word missing in its place, which keeps the later members at
    // their positions.
    job.members[1] = kBlankMember;
    job.members[2] = 2;
    job.devicePaths[4] = "/dev/sdd";
    job.devicePaths[2] = "/images/a disk.img";
    EXPECT_EQ(ViewArguments(job),
              (std::vector<std::string>{"--level", "5", "--layout", "left-symmetric",
                                        "--block-sectors", "128", "--data-start", "63", "/dev/sdd",
                                        "missing", "/images/a disk.img"}));
    // The same job switched to RAID 0 with kind 1: no --layout argument is given, and with slot 1
    // now holding disk 3 no member is missing.
    job.raidLevel = 0;
    job.layoutKind = 1;
    job.parityLayout = LayoutForKind(1);
    job.blockSectors = 16;
    job.dataStartSector = 0;
    job.members[1] = 3;
    job.devicePaths[3] = "/dev/sdc";
    EXPECT_EQ(ViewArguments(job),
              (std::vector<std::string>{"--level", "0", "--block-sectors", "16", "--data-start",
                                        "0", "/dev/sdd", "/dev/sdc", "/images/a disk.img"}));
}

} // namespace
} // namespace orvane
