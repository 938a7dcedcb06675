// The retry pass on a member with bad areas: after a failed read it skips ahead and reads the
// skipped sectors at the end, so that every sector the member can still deliver comes back
// when the time allows; a member whose retry time is spent is read no more, and what was not
// retried stays lost and listed, its bytes zeros.

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace orvane {
namespace {

constexpr std::uint64_t kBlock = 128; // sectors of a stripe block

test::StripeGeometry Raid0Of2() {
    test::StripeGeometry g;
    g.level = ArrayLevel::Raid0;
    g.raidLevel = 0;
    g.memberCount = 2;
    g.blockSectors = static_cast<std::uint32_t>(kBlock);
    return g;
}

// The image sector that member 2's sector m holds in a RAID 0 of two members.
std::uint64_t ImageSectorOfSecond(std::uint64_t m) {
    return (2 * (m / kBlock) + 1) * kBlock + m % kBlock;
}

// A RAID 0 of two members, 16 rows of a pattern, walked once with its second member served
// through the fault file system: the walk loses the failed spans whole, and the retry pass
// has them to go through.
struct WalkedWithBadAreas {
    explicit WalkedWithBadAreas(const std::vector<SectorRange>& bad, int badDelayMs = 0)
        : image(test::PatternBytes(16 * test::RowDataSectors(geometry) * kSectorBytes, 11)),
          array(folder, geometry, image) {
        array.FillJob(job);
        job.geometry = job.Geometry();
        const std::string mount = folder.File("mount");
        if (::mkdir(mount.c_str(), 0700) != 0)
            return;
        test::FaultBehaviour behaviour;
        behaviour.badDelayMs = badDelayMs;
        member =
            std::make_unique<test::FaultyMember>(array.MemberPaths()[1], bad, mount, behaviour);
        if (!member->Ready())
            return;
        job.devicePaths[1] = member->Path();
        test::RecordingProgress progress;
        report = WalkStripes(job, sink, progress);
    }
    bool Walked() const { return member && member->Ready() && report.end == WalkEnd::Completed; }

    // The image with the listed lost ranges as zeros: what the sink must hold.
    std::vector<std::byte> ExpectedBytes() const {
        std::vector<std::byte> expected = image;
        expected.resize(sink.bytes.size());
        for (const SectorRange& lost : report.lostRanges)
            std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(lost.start * kSectorBytes),
                        lost.count * kSectorBytes, std::byte{0});
        return expected;
    }

    test::TempFolder folder;
    const test::StripeGeometry geometry = Raid0Of2();
    const std::vector<std::byte> image;
    const test::StripedArray array;
    ArrangementJob job;
    std::unique_ptr<test::FaultyMember> member;
    test::MemorySink sink;
    WalkReport report;
};

// A dense bad area, then single bad sectors one every 16: after each failure the pass skips
// past readable sectors, which it must come back to.
std::vector<SectorRange> BadAreas() {
    std::vector<SectorRange> bad{{200, 64}};
    for (std::uint64_t m = 600; m <= 1000; m += 16)
        bad.push_back({m, 1});
    return bad;
}

// The image ranges of member 2's bad sectors, ascending and merged.
std::vector<SectorRange> ImageRangesOf(const std::vector<SectorRange>& bad) {
    std::vector<SectorRange> ranges;
    for (const SectorRange& range : bad)
        for (std::uint64_t m = range.start; m < range.start + range.count; ++m) {
            const std::uint64_t s = ImageSectorOfSecond(m);
            if (!ranges.empty() && ranges.back().start + ranges.back().count == s)
                ++ranges.back().count;
            else
                ranges.push_back({s, 1});
        }
    return ranges;
}

bool SameRanges(const std::vector<SectorRange>& a, const std::vector<SectorRange>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].start != b[i].start || a[i].count != b[i].count)
            return false;
    return true;
}

std::uint64_t SectorsIn(const std::vector<SectorRange>& ranges) {
    std::uint64_t sectors = 0;
    for (const SectorRange& range : ranges)
        sectors += range.count;
    return sectors;
}

TEST(RetrySkip, EverySkippedSectorIsReadWhenTheTimeAllows) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    WalkedWithBadAreas walked(BadAreas());
    ASSERT_TRUE(walked.Walked());
    ASSERT_GT(walked.report.sectorsLost, 1000u) << "the walk lost the failed spans whole";

    const RetryOutcome outcome = RetryLostSectors(walked.job, walked.report, 1, walked.sink);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_TRUE(outcome.outOfTime.empty());
    EXPECT_EQ(RetryEndNote(outcome), "");
    // Exactly the bad sectors stay lost; every other one is back, byte for byte.
    const std::vector<SectorRange> expected = ImageRangesOf(BadAreas());
    EXPECT_TRUE(SameRanges(walked.report.lostRanges, expected))
        << walked.report.lostRanges.size() << " lost ranges, " << expected.size() << " bad";
    EXPECT_EQ(walked.report.sectorsLost, SectorsIn(expected));
    EXPECT_TRUE(test::SameBytes(walked.sink.bytes, walked.ExpectedBytes()));
    // The member's faults as found, one run per bad area, ascending.
    ASSERT_EQ(outcome.memberFaults.size(), BadAreas().size());
    for (std::size_t i = 0; i < outcome.memberFaults.size(); ++i) {
        EXPECT_EQ(outcome.memberFaults[i].slot, 1);
        EXPECT_EQ(outcome.memberFaults[i].firstSector, BadAreas()[i].start);
        EXPECT_EQ(outcome.memberFaults[i].sectorCount, BadAreas()[i].count);
    }
}

// Each failed read takes 20 ms, the member has 1 ms: the first failure spends its time. The
// pass ends there, whatever the number of passes asked; what it did not retry is listed lost
// and holds zeros, what it did is in place.
TEST(RetrySkip, AMemberWhoseTimeIsSpentIsReadNoMoreAndTheRestStaysLost) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    WalkedWithBadAreas walked(BadAreas(), 20);
    ASSERT_TRUE(walked.Walked());
    const std::uint64_t lostAfterWalk = walked.report.sectorsLost;
    walked.job.retryTimePerMember = std::chrono::milliseconds(1);

    const RetryOutcome outcome = RetryLostSectors(walked.job, walked.report, 3, walked.sink);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.outOfTime, std::vector<int>{1});
    EXPECT_EQ(RetryEndNote(outcome), " (retry time of member 2 ran out)");
    // Readable sectors were left unretried: more is lost than the bad sectors, and not more
    // than the walk lost.
    EXPECT_GT(walked.report.sectorsLost, SectorsIn(ImageRangesOf(BadAreas())));
    EXPECT_LE(walked.report.sectorsLost, lostAfterWalk);
    EXPECT_EQ(walked.report.sectorsLost, SectorsIn(walked.report.lostRanges));
    // Every bad sector is among the listed ones.
    for (const SectorRange& bad : ImageRangesOf(BadAreas())) {
        bool listed = false;
        for (const SectorRange& lost : walked.report.lostRanges)
            listed = listed ||
                     (lost.start <= bad.start && bad.start + bad.count <= lost.start + lost.count);
        EXPECT_TRUE(listed) << "bad image sector " << bad.start << " not listed";
    }
    for (std::size_t i = 1; i < walked.report.lostRanges.size(); ++i)
        EXPECT_LT(walked.report.lostRanges[i - 1].start + walked.report.lostRanges[i - 1].count,
                  walked.report.lostRanges[i].start)
            << "lost ranges not ascending and merged";
    EXPECT_TRUE(test::SameBytes(walked.sink.bytes, walked.ExpectedBytes()));
}

// No time at all: no retry, the walk's lost ranges as they were.
TEST(RetrySkip, NoRetryTimeMeansNoRetry) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    WalkedWithBadAreas walked(BadAreas());
    ASSERT_TRUE(walked.Walked());
    const std::vector<SectorRange> before = walked.report.lostRanges;
    walked.job.retryTimePerMember = std::chrono::milliseconds(0);
    const RetryOutcome outcome = RetryLostSectors(walked.job, walked.report, 1, walked.sink);
    EXPECT_EQ(outcome.passes, 0);
    EXPECT_TRUE(SameRanges(walked.report.lostRanges, before));
}

} // namespace
} // namespace orvane
