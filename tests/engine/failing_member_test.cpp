// Members that fail every read, fail slowly, or leave while the walk runs: the walk rebuilds a
// failed span from the other members at once instead of asking the failing disk sector by
// sector, goes on without a member that is gone where the array allows it and stops, naming
// it, where it does not; the retry pass stops between reads.

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/io/MemberDevice.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using test::StripeGeometry;

constexpr std::uint64_t kRows = 64; // 4 MiB of data per member at 128-sector blocks

StripeGeometry Kind(ArrayLevel level, int members,
                    ParityLayout layout = ParityLayout::LeftSymmetric, int nearCopies = 1) {
    StripeGeometry g;
    g.level = level;
    g.raidLevel = level == ArrayLevel::Raid0 ? 0 : 1;
    g.layout = layout;
    g.memberCount = members;
    g.blockSectors = 128;
    g.nearCopies = nearCopies;
    return g;
}

// One array of the kind, with some members served through the fault file system.
class FaultyArray {
public:
    FaultyArray(const StripeGeometry& geometry, MemberMask absent,
                const std::map<int, test::FaultBehaviour>& faulty, bool everyReadFails)
        : image_(test::PatternBytes(kRows * test::RowDataSectors(geometry) * kSectorBytes, 7)),
          array_(folder_, geometry, image_) {
        array_.FillJobAbsent(job_, absent);
        if (!job_.geometry) {
            job_.geometry = job_.Geometry();
        }
        for (const auto& [slot, behaviour] : faulty) {
            const std::string mount = folder_.File("mount" + std::to_string(slot));
            ::mkdir(mount.c_str(), 0700);
            std::vector<SectorRange> bad;
            if (everyReadFails) {
                bad.push_back({0, UINT32_MAX});
            }
            members_.push_back(std::make_unique<test::FaultyMember>(array_.MemberPaths()[slot], bad,
                                                                    mount, behaviour));
            ready_ = ready_ && members_.back()->Ready();
            job_.devicePaths[slot] = members_.back()->Path();
        }
    }

    bool Ready() const { return ready_; }
    ArrangementJob& Job() { return job_; }
    const std::vector<std::byte>& Image() const { return array_.Image(); }
    const test::FaultyMember& Member(std::size_t i) const { return *members_[i]; }
    std::uint64_t MemberSectors() const {
        return static_cast<std::uint64_t>(array_.MemberSectors());
    }

private:
    test::TempFolder folder_;
    std::vector<std::byte> image_;
    test::StripedArray array_;
    ArrangementJob job_;
    std::vector<std::unique_ptr<test::FaultyMember>> members_;
    bool ready_ = true;
};

// A failed span is one failing read and never more than the kernel's pieces of it: a bound
// far below the two reads per sector that asking sector by sector takes.
std::uint64_t ReadBound(std::uint64_t memberSectors) {
    const std::uint64_t spans = memberSectors / 2048 + 2; // 1 MiB spans
    return 8 * spans;
}

TEST(FailingMember, AMemberFailingEveryReadIsRebuiltSpanBySpanInEveryKind) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    struct Case {
        const char* name;
        StripeGeometry geometry;
        std::vector<int> failing;
        int delayMs;
    };
    const Case cases[] = {
        {"RAID 5", Kind(ArrayLevel::Raid5, 4), {1}, 0},
        {"RAID 5, every read taking 5 ms before it fails", Kind(ArrayLevel::Raid5, 3), {0}, 5},
        {"RAID 6, two members failing", Kind(ArrayLevel::Raid6, 5), {1, 3}, 0},
        {"RAID 4", Kind(ArrayLevel::Raid4, 3, ParityLayout::ParityLast), {0}, 0},
        {"RAID 1", Kind(ArrayLevel::Raid1, 2), {0}, 0},
        {"RAID 10 near copies",
         Kind(ArrayLevel::Raid10, 4, ParityLayout::LeftSymmetric, 2),
         {2},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, test::FaultBehaviour> faulty;
        for (const int slot : c.failing) {
            test::FaultBehaviour behaviour;
            behaviour.countReads = true;
            behaviour.delayMs = c.delayMs;
            faulty[slot] = behaviour;
        }
        FaultyArray array(c.geometry, 0, faulty, true);
        ASSERT_TRUE(array.Ready()) << "orvane-faultfs did not come up";
        test::MemorySink sink;
        test::RecordingProgress progress;
        const WalkReport report = WalkStripes(array.Job(), sink, progress);
        EXPECT_EQ(report.end, WalkEnd::Completed) << report.error;
        EXPECT_TRUE(test::SameBytes(sink.bytes, array.Image()));
        EXPECT_EQ(report.sectorsLost, 0u);
        EXPECT_GT(report.sectorsRecovered, 0u);
        EXPECT_TRUE(report.goneMembers.empty()) << "4 MiB of failures is no reason to give up";
        for (std::size_t i = 0; i < c.failing.size(); ++i) {
            const long long reads = array.Member(i).Reads();
            EXPECT_GT(reads, 0);
            EXPECT_LE(static_cast<std::uint64_t>(reads), ReadBound(array.MemberSectors()))
                << "member " << c.failing[i] + 1 << " was asked sector by sector";
        }
        ASSERT_FALSE(progress.failingSlots.empty());
        EXPECT_EQ(progress.failingSlots.front(), c.failing.front());
    }
}

TEST(FailingMember, AMemberThatLeavesIsRebuiltWhereTheArrayAllowsAndEndsTheWalkWhereNot) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    struct Case {
        const char* name;
        StripeGeometry geometry;
        MemberMask absent;
        int leaving;
        bool rebuilt;
    };
    const Case cases[] = {
        {"complete RAID 5", Kind(ArrayLevel::Raid5, 4), 0, 2, true},
        {"RAID 6 with one member absent", Kind(ArrayLevel::Raid6, 5), 0b1, 3, true},
        {"RAID 10 with the other copy there",
         Kind(ArrayLevel::Raid10, 4, ParityLayout::LeftSymmetric, 2), 0, 1, true},
        {"RAID 0", Kind(ArrayLevel::Raid0, 3), 0, 1, false},
        {"RAID 5 with a member absent", Kind(ArrayLevel::Raid5, 4), 0b1, 2, false},
        {"RAID 6 with two members absent", Kind(ArrayLevel::Raid6, 5), 0b11, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FaultBehaviour behaviour;
        behaviour.goneAfterReads = 2; // a good part of the member, then "No such device"
        behaviour.countReads = true;
        FaultyArray array(c.geometry, c.absent, {{c.leaving, behaviour}}, false);
        ASSERT_TRUE(array.Ready()) << "orvane-faultfs did not come up";
        test::MemorySink sink;
        test::RecordingProgress progress;
        const WalkReport report = WalkStripes(array.Job(), sink, progress);
        ASSERT_EQ(report.goneMembers.size(), 1u);
        const GoneMember& gone = report.goneMembers.front();
        EXPECT_EQ(gone.slot, c.leaving);
        EXPECT_EQ(gone.devicePath, array.Job().devicePaths[c.leaving]);
        EXPECT_EQ(gone.reason, "No such device");
        ASSERT_EQ(progress.gone.size(), 1u);
        EXPECT_EQ(progress.gone.front().second, c.rebuilt);
        if (c.rebuilt) {
            EXPECT_EQ(report.end, WalkEnd::Completed) << report.error;
            EXPECT_TRUE(test::SameBytes(sink.bytes, array.Image()));
            EXPECT_EQ(report.sectorsLost, 0u);
            // Once gone, the member is not asked again.
            EXPECT_LE(array.Member(0).Reads(), 2 + 8);
            continue;
        }
        EXPECT_EQ(report.end, WalkEnd::MemberGone);
        EXPECT_NE(report.error.find("member " + std::to_string(c.leaving + 1) + " ("),
                  std::string::npos)
            << report.error;
        EXPECT_NE(report.error.find("No such device"), std::string::npos) << report.error;
        // What was written is the image up to where the walk stopped, and the report says
        // where that is.
        ASSERT_EQ(sink.bytes.size(), static_cast<std::size_t>(report.bytesCopied));
        EXPECT_LT(sink.bytes.size(), array.Image().size());
        EXPECT_EQ(gone.imageSector * kSectorBytes, sink.bytes.size());
        EXPECT_TRUE(test::SameBytes(
            sink.bytes, std::vector<std::byte>(array.Image().begin(),
                                               array.Image().begin() + static_cast<std::ptrdiff_t>(
                                                                           sink.bytes.size()))));
    }
}

TEST(FailingMember, FailedReadsOverMoreThan64MiBWithNoGoodReadMakeAMemberGone) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    constexpr std::uint64_t kSpan = 2048; // 1 MiB
    struct Case {
        const char* name;
        std::vector<SectorRange> bad;
        bool gone;
    };
    const Case cases[] = {
        {"every read fails", {{0, 80 * kSpan}}, true},
        {"a good read at 40 MiB starts the count again",
         {{0, 40 * kSpan}, {41 * kSpan, 39 * kSpan}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string backing = folder.File("member.img");
        {
            const int fd = ::open(backing.c_str(), O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, 80 * kSpan * kSectorBytes), 0); // sparse
            ::close(fd);
        }
        const std::string mount = folder.File("mount");
        ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
        test::FaultBehaviour behaviour;
        behaviour.countReads = true;
        test::FaultyMember member(backing, c.bad, mount, behaviour);
        ASSERT_TRUE(member.Ready());
        MemberDevice device;
        ASSERT_EQ(device.Open(member.Path(), 0), "");
        std::vector<std::byte> buffer(kSpan * kSectorBytes);
        SpanRead read;
        std::uint64_t goneAt = 0;
        long long readsWhenGone = 0;
        for (std::uint64_t span = 0; span < 80; ++span) {
            device.ReadSpan(span * kSpan, kSpan, buffer.data(), read);
            if (device.Gone() && goneAt == 0) {
                goneAt = span;
                readsWhenGone = member.Reads();
                EXPECT_TRUE(read.gone);
            }
        }
        if (!c.gone) {
            EXPECT_FALSE(device.Gone());
            continue;
        }
        // 64 MiB is not yet more than 64 MiB: the 65th failed span is.
        EXPECT_EQ(goneAt, 64u);
        EXPECT_EQ(member.Reads(), readsWhenGone) << "a gone member was read again";
        EXPECT_NE(device.GoneReason().find("64 MiB"), std::string::npos);
        EXPECT_TRUE(read.gone);
        EXPECT_TRUE(read.HasUnreadableIn(0, kSpan));
    }
}

// A RAID 0 of two members, 16 rows of a pattern, its second member served through a FUSE
// file with the bad sectors given, walked once: nothing rebuilds its failed spans, so what
// the walk lost is the retry pass's to read.
struct WalkedRaid0 {
    WalkedRaid0(std::uint64_t seed, const std::vector<SectorRange>& bad,
                const test::FaultBehaviour& behaviour)
        : image(test::PatternBytes(16 * test::RowDataSectors(geometry) * kSectorBytes, seed)),
          array(folder, geometry, image) {
        array.FillJob(job);
        job.geometry = job.Geometry();
        const std::string mount = folder.File("mount");
        if (::mkdir(mount.c_str(), 0700) != 0)
            return;
        member =
            std::make_unique<test::FaultyMember>(array.MemberPaths()[1], bad, mount, behaviour);
        if (!member->Ready())
            return;
        job.devicePaths[1] = member->Path();
        test::RecordingProgress progress;
        report = WalkStripes(job, sink, progress);
    }
    bool Walked() const { return member && member->Ready() && report.end == WalkEnd::Completed; }

    test::TempFolder folder;
    const StripeGeometry geometry = Kind(ArrayLevel::Raid0, 2);
    const std::vector<std::byte> image;
    const test::StripedArray array;
    ArrangementJob job;
    std::unique_ptr<test::FaultyMember> member;
    test::MemorySink sink;
    WalkReport report;
};

TEST(FailingMember, TheRetryPassStopsBetweenReads) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    // Every eighth member sector from 100 on is bad: the retry pass has some 700 reads to
    // make, 20 ms each.
    test::FaultBehaviour behaviour;
    behaviour.countReads = true;
    behaviour.delayMs = 20;
    std::vector<SectorRange> bad;
    for (std::uint64_t sector = 100; sector < 2000; sector += 8)
        bad.push_back({sector, 1});
    WalkedRaid0 walked(3, bad, behaviour);
    ASSERT_TRUE(walked.Walked());
    ArrangementJob& job = walked.job;
    test::FaultyMember& member = *walked.member;
    test::MemorySink& sink = walked.sink;
    WalkReport& report = walked.report;
    const std::vector<std::byte>& image = walked.image;
    ASSERT_GT(report.sectorsLost, 1000u);
    const std::uint64_t lostAfterWalk = report.sectorsLost;

    const long long readsAfterWalk = member.Reads();
    long long readsAtStop = 0;
    std::thread stopper([&] {
        while (member.Reads() < readsAfterWalk + 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        readsAtStop = member.Reads();
        job.stopRequested = 1;
    });
    const RetryOutcome outcome = RetryLostSectors(job, report, 3, sink);
    stopper.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.passes, 1);
    EXPECT_LE(member.Reads(), readsAtStop + 2) << "reads went on after the stop";
    EXPECT_LT(report.sectorsLost, lostAfterWalk);
    EXPECT_GT(report.sectorsLost, 3u);
    // What came back is in its place; the rest is still zeros and listed.
    std::vector<std::byte> expected = image;
    expected.resize(sink.bytes.size());
    for (const SectorRange& lost : report.lostRanges) {
        std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(lost.start * kSectorBytes),
                    lost.count * kSectorBytes, std::byte{0});
    }
    EXPECT_TRUE(test::SameBytes(sink.bytes, expected));
}

// The retry pass reads single blocks only around a bad sector: past it, the rest of the span
// is asked in large reads again. One bad sector in a span of 1 MiB costs a few reads (and a
// few more for the sectors skipped past it, read at the end), where asking the rest block by
// block took some 1700.
TEST(FailingMember, TheRetryPassReadsPastABadSectorInLargeReads) {
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    test::FaultBehaviour behaviour;
    behaviour.countReads = true;
    WalkedRaid0 walked(5, {{300, 1}, {1000, 2}}, behaviour);
    ASSERT_TRUE(walked.Walked());
    test::FaultyMember& member = *walked.member;
    test::MemorySink& sink = walked.sink;
    WalkReport& report = walked.report;
    const std::vector<std::byte>& image = walked.image;
    ASSERT_GT(report.sectorsLost, 1000u) << "the walk lost the rest of the failed span";
    const long long readsAfterWalk = member.Reads();

    const RetryOutcome outcome = RetryLostSectors(walked.job, report, 1, sink);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(report.sectorsLost, 3u);
    EXPECT_LE(member.Reads() - readsAfterWalk, 32) << "the rest was asked block by block";
    // Member sector m lies in image block 2 (m / 128) + 1.
    std::vector<std::byte> expected = image;
    expected.resize(sink.bytes.size());
    for (const std::uint64_t m : {300, 1000, 1001})
        std::fill_n(expected.begin() +
                        static_cast<std::ptrdiff_t>(((2 * (m / 128) + 1) * 128 + m % 128) * 512),
                    512, std::byte{0});
    EXPECT_TRUE(test::SameBytes(sink.bytes, expected));
    ASSERT_EQ(outcome.memberFaults.size(), 2u);
    EXPECT_EQ(outcome.memberFaults[0].firstSector, 300u);
    EXPECT_EQ(outcome.memberFaults[1].firstSector, 1000u);
    EXPECT_EQ(outcome.memberFaults[1].sectorCount, 2u);
}

} // namespace
} // namespace orvane
