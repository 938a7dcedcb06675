// Members with unreadable sectors, served through the orvane-faultfs FUSE program: the walk
// rebuilds what parity allows, writes zeros for the rest and lists it, and never lets stale
// bytes into the image.

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "RecordingSinks.h"
#include "ReportPrinting.h"
#include "StripedArray.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace orvane {
namespace {

using test::StripeGeometry;

struct FaultCase {
    std::string name;
    StripeGeometry geometry;
    int missingSlot;
    std::map<int, std::vector<SectorRange>> badSectors; // member slot -> member sectors
};

bool IsBad(const FaultCase& c, int slot, std::uint64_t memberSector) {
    const auto found = c.badSectors.find(slot);
    if (found == c.badSectors.end()) {
        return false;
    }
    for (const SectorRange& range : found->second) {
        if (memberSector >= range.start && memberSector < range.start + range.count) {
            return true;
        }
    }
    return false;
}

// What must come out, worked out sector by sector from where each image sector lives.
struct Expectation {
    std::vector<std::byte> image;
    std::vector<SectorRange> lost;
    std::uint64_t recovered = 0;
};

Expectation Expect(const FaultCase& c, const std::vector<std::byte>& image) {
    Expectation e{image, {}, 0};
    const StripeGeometry& g = c.geometry;
    for (std::uint64_t s = 0; s < image.size() / 512; ++s) {
        const test::BlockPlace place = test::PlaceBlock(g, s / g.blockSectors);
        const std::uint64_t memberSector = place.memberSector + s % g.blockSectors;
        bool anyOtherBad = false;
        for (int m = 0; m < g.memberCount; ++m) {
            anyOtherBad = anyOtherBad || (m != place.member && IsBad(c, m, memberSector));
        }
        bool lost = false;
        if (place.member == c.missingSlot) {
            lost = anyOtherBad;
        } else if (IsBad(c, place.member, memberSector)) {
            const bool rebuildable = g.raidLevel == 1 && c.missingSlot < 0 && !anyOtherBad;
            lost = !rebuildable;
            e.recovered += rebuildable ? 1 : 0;
        }
        if (lost) {
            std::fill_n(e.image.begin() + s * 512, 512, std::byte{0});
            if (!e.lost.empty() && e.lost.back().start + e.lost.back().count == s) {
                ++e.lost.back().count;
            } else {
                e.lost.push_back({s, 1});
            }
        }
    }
    return e;
}

TEST(ReadFaults, RebuildWhatParityAllowsAndZeroAndListTheRest) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    using L = ParityLayout;
    const FaultCase cases[] = {
        {"complete RAID 5: every bad data sector rebuilt from the others, bad parity ignored",
         {1, L::LeftSymmetric, 4, 128, 63},
         -1,
         {{1, {{68, 3}, {291, 1}, {63 + 2 * 128, 128}, {567, 20}}}}},
        {"complete RAID 5, two members bad at overlapping sectors",
         {1, L::LeftAsymmetric, 4, 128, 0},
         -1,
         {{1, {{100, 10}, {700, 4}}}, {2, {{105, 10}}}}},
        {"RAID 5 with a member missing: nothing can be rebuilt",
         {1, L::RightSymmetric, 4, 64, 2048},
         3,
         {{0, {{2048 + 70, 5}, {2048 + 300, 2}, {2048 + 64 * 6 + 10, 1}}}}},
        {"faults across the boundary of two bands (4 rows of 1024 sectors each)",
         {1, L::LeftSymmetric, 3, 1024, 0},
         -1,
         {{0, {{4 * 1024 - 6, 12}}}, {2, {{4 * 1024 - 2, 4}, {8 * 1024 - 1, 1}}}}},
        {"a band boundary with a member missing",
         {1, L::RightAsymmetric, 3, 1024, 63},
         1,
         {{2, {{63 + 4 * 1024 - 3, 9}}}}},
        {"RAID 0: unreadable is lost",
         {0, L::LeftSymmetric, 3, 24, 0},
         -1,
         {{2, {{10, 4}, {47, 2}}}}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::size_t rows = 9;
        const int perRow = test::DataMembersPerRow(c.geometry);
        const auto image =
            test::PatternBytes(rows * perRow * c.geometry.blockSectors * 512, rows + perRow);
        const test::StripedArray array(folder, c.geometry, image);
        ArrangementJob job;
        array.FillJob(job, c.missingSlot);
        std::vector<std::unique_ptr<test::FaultyMember>> faulty;
        for (const auto& [slot, ranges] : c.badSectors) {
            const std::string mount = folder.File("mount" + std::to_string(slot));
            ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
            faulty.push_back(
                std::make_unique<test::FaultyMember>(array.MemberPaths()[slot], ranges, mount));
            ASSERT_TRUE(faulty.back()->Ready()) << "orvane-faultfs did not come up";
            job.devicePaths[slot] = faulty.back()->Path();
        }

        test::MemorySink sink;
        test::RecordingProgress progress;
        WalkReport report = WalkStripes(job, sink, progress);
        // The first pass loses whole failed spans where nothing rebuilds them; the retry
        // pass reads them again, sector-exact.
        RetryLostSectors(job, report, 1, sink);
        const Expectation expected = Expect(c, image);

        EXPECT_EQ(report.end, WalkEnd::Completed);
        EXPECT_TRUE(test::SameBytes(sink.bytes, expected.image))
            << "the image differs from the expected one";
        EXPECT_EQ(report.lostRanges, expected.lost);
        std::uint64_t lostCount = 0;
        for (const SectorRange& range : expected.lost) {
            lostCount += range.count;
        }
        EXPECT_EQ(report.sectorsLost, lostCount);
        // A failed span is rebuilt whole from parity where it can be: at least every bad
        // sector that parity covers.
        EXPECT_GE(report.sectorsRecovered, expected.recovered);
        // Every unreadable member sector is reported with its member and the system's reason;
        // a reported run starts at a bad sector (the failing disk is not asked again for the
        // rest of its span, so the run may go on past the bad ones).
        for (const auto& [slot, ranges] : c.badSectors) {
            for (const SectorRange& bad : ranges) {
                for (std::uint64_t s = bad.start; s < bad.start + bad.count; ++s) {
                    bool covered = false;
                    for (const MemberFault& fault : report.memberFaults) {
                        covered = covered || (fault.slot == slot && s >= fault.firstSector &&
                                              s < fault.firstSector + fault.sectorCount);
                    }
                    EXPECT_TRUE(covered) << "member " << slot << " sector " << s;
                }
            }
        }
        for (const MemberFault& fault : report.memberFaults) {
            EXPECT_EQ(fault.devicePath, job.devicePaths[fault.slot]);
            EXPECT_EQ(fault.reason, "Input/output error");
            EXPECT_TRUE(IsBad(c, fault.slot, fault.firstSector))
                << "member " << fault.slot << " sector " << fault.firstSector;
        }
    }
}

TEST(ReadFaults, ACleanRunThroughTheFaultFileSystemRecoversNothing) {
    // The same files served without faults: proves the FUSE path itself changes no byte.
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    test::TempFolder folder;
    const auto image = test::PatternBytes(9 * 2 * 128 * 512, 3);
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 128, 63}, image);
    ArrangementJob job;
    array.FillJob(job, 2);
    const std::string mount = folder.File("mount");
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    test::FaultyMember member(array.MemberPaths()[0], {}, mount);
    ASSERT_TRUE(member.Ready());
    job.devicePaths[0] = member.Path();
    test::MemorySink sink;
    test::RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);
    EXPECT_TRUE(test::SameBytes(sink.bytes, image));
    EXPECT_EQ(report.sectorsLost + report.sectorsRecovered, 0u);
    EXPECT_TRUE(report.memberFaults.empty());
}

} // namespace
} // namespace orvane
