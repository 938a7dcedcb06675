// Members that fail: unreadable sectors (FUSE members that fail chosen reads), members that
// end early (cut after the job measured them, or answering end-of-file before their size),
// members holding valid data only below a point, and absent members, alone and together.
// What the walk writes and lists is checked against an expectation worked out sector by
// sector from the test striper's own placement; the random-access reader must agree with the
// walk to the byte and to the lost sector over many random ranges.

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "RecordingSinks.h"
#include "ReportPrinting.h"
#include "StripedArray.h"
#include "orvane/assemble/ArrayReader.h"
#include "orvane/assemble/RetryPass.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/io/MemberSet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::StripeGeometry;

// Which member sectors cannot be read.
struct Erasures {
    // Bit m set means member m is absent, so every one of its sectors counts as erased.
    MemberMask absent = 0;
    std::map<int, std::vector<SectorRange>> bad; // member -> member sectors that fail
    std::map<int, std::uint64_t> endsAt;         // member -> first sector it no longer has

    // Sectors here are member sectors with the data start included, the same numbering as the bad
    // ranges and cut points. The absent bit is checked first, then a cut, then each bad range,
    // whose end is exclusive: bad {10,4} erases 10..13 but not 14.
    bool Erased(int member, std::uint64_t sector) const {
        if ((absent >> member) & 1u) {
            return true;
        }
        if (const auto end = endsAt.find(member); end != endsAt.end() && sector >= end->second) {
            return true;
        }
        if (const auto found = bad.find(member); found != bad.end()) {
            for (const SectorRange& range : found->second) {
                if (sector >= range.start && sector < range.start + range.count) {
                    return true;
                }
            }
        }
        return false;
    }
};

// The image with every unrecoverable sector zeroed, the lost image-sector ranges with neighbours
// merged, and how many erased sectors of present members came back.
struct Expectation {
    std::vector<std::byte> image;
    std::vector<SectorRange> lost;
    std::uint64_t recovered = 0;
};

// Sector by sector: a readable sector is itself; an erased one comes back from another copy
// that reads, or from parity when few enough blocks of its row are erased at that offset
// (RAID 5: it alone; RAID 6: two at most, with P and Q readable for two, and P or Q for
// one); else it is lost (zeros). Recovered: erased sectors of present members brought back.
Expectation Expect(const StripeGeometry& g, const std::vector<std::byte>& image,
                   const Erasures& e) {
    // Starts from the intact image, so only sectors found lost below are zeroed.
    Expectation expected{image, {}, 0};
    const ArrayLevel level = test::LevelOf(g);
    // Only these levels rebuild from parity. Any other level can only be served by another copy
    // that PlaceCopies gives.
    const bool parity =
        level == ArrayLevel::Raid4 || level == ArrayLevel::Raid5 || level == ArrayLevel::Raid6;
    const std::uint64_t perRow = test::DataMembersPerRow(g);
    // Image sector s lies in data block s / blockSectors, at offset s % blockSectors. For example,
    // with 8-sector blocks, s = 21 is block 2, offset 5.
    for (std::uint64_t s = 0; s < image.size() / kSectorBytes; ++s) {
        const std::uint64_t block = s / g.blockSectors;
        const std::uint64_t offset = s % g.blockSectors;
        const std::vector<test::BlockPlace> copies = test::PlaceCopies(g, block);
        // The first copy is where the sector is normally read. If it reads, nothing needs
        // rebuilding.
        const test::BlockPlace& primary = copies.front();
        if (!e.Erased(primary.member, primary.memberSector + offset)) {
            continue;
        }
        bool back = false;
        if (parity) {
            // Data blocks are numbered row by row, perRow to a row, so block 7 with three data
            // blocks per row lies in row 2.
            const std::uint64_t row = block / perRow;
            // Each member holds its block of a row at the same member sector: its data start, plus
            // row times blockSectors, plus the offset. Only that offset of each block takes part
            // in rebuilding this sector.
            const auto at = [&](int member) {
                return test::DataStartOf(g, member) + row * g.blockSectors + offset;
            };
            // The count includes the primary itself, so it is at least 1 here.
            int erasedData = 0;
            for (std::uint64_t d = 0; d < perRow; ++d) {
                const int member = test::PlaceBlock(g, row * perRow + d).member;
                erasedData += e.Erased(member, at(member)) ? 1 : 0;
            }
            const int p = test::ParityMember(g, row);
            const bool pOk = !e.Erased(p, at(p));
            bool qOk = false;
            if (level == ArrayLevel::Raid6) {
                const int q = test::QMember(g, row);
                qOk = !e.Erased(q, at(q));
            }
            // For RAID 4 and 5, qOk stays false, so the only rebuild is one erased data block with
            // P readable. RAID 6 also rebuilds one erased block from Q alone, or two from P and Q
            // together.
            back = (erasedData == 1 && (pOk || qOk)) || (erasedData == 2 && pOk && qOk);
        } else {
            // A mirrored sector comes back when any other copy reads at the same offset.
            for (std::size_t j = 1; j < copies.size() && !back; ++j) {
                back = !e.Erased(copies[j].member, copies[j].memberSector + offset);
            }
        }
        if (back) {
            // A sector of an absent member is rebuilt but not counted as recovered. Only the bad
            // or cut sectors of present members count.
            expected.recovered += (e.absent >> primary.member) & 1u ? 0 : 1;
            continue;
        }
        std::fill_n(expected.image.begin() + s * kSectorBytes, kSectorBytes, std::byte{0});
        // When s directly follows the last range, that range grows: {10,4} with s = 14 becomes
        // {10,5}. Otherwise a new one-sector range starts.
        if (!expected.lost.empty() &&
            expected.lost.back().start + expected.lost.back().count == s) {
            ++expected.lost.back().count;
        } else {
            expected.lost.push_back({s, 1});
        }
    }
    return expected;
}

// Clips each range to the window [first, first + count) and keeps image sector numbers. For
// example, {10,6} with first 12 and count 10 gives {12,4}. Ranges wholly outside the window drop
// out, and input order is kept.
std::vector<SectorRange> Within(const std::vector<SectorRange>& ranges, std::uint64_t first,
                                std::uint64_t count) {
    std::vector<SectorRange> inside;
    for (const SectorRange& range : ranges) {
        const std::uint64_t from = std::max(range.start, first);
        const std::uint64_t to = std::min(range.start + range.count, first + count);
        if (from < to) {
            inside.push_back({from, to - from});
        }
    }
    return inside;
}

// The reader over many random ranges, against what the walk wrote and listed.
void ReaderAgreesWithTheWalk(const ArrangementJob& job, const test::MemorySink& walked,
                             const WalkReport& report, std::uint64_t seed) {
    // The reader opens the members afresh from the same job and geometry that the walk used.
    const ArrayGeometry geometry = job.Geometry();
    MemberSet members;
    ASSERT_EQ(members.Open(job, geometry), "");
    ArrayReader reader(geometry, members.Slots());
    const std::uint64_t sectors = walked.bytes.size() / kSectorBytes;
    // The reader must see exactly as many image sectors as the walk wrote.
    ASSERT_EQ(reader.ImageSectors(), sectors);
    std::mt19937_64 random(seed);
    // Makes 150 reads of 1 to 3072 sectors each. longest is capped at sectors - first, so no read
    // runs past the image end.
    for (int i = 0; i < 150; ++i) {
        const std::uint64_t first = random() % sectors;
        const std::uint64_t longest = std::min<std::uint64_t>(sectors - first, 3 * 1024);
        const std::uint64_t count = 1 + random() % longest;
        std::vector<std::byte> bytes(count * kSectorBytes);
        const ArrayRead read = reader.Read(first, count, bytes.data());
        ASSERT_TRUE(
            test::SameBytes(bytes.data(), walked.bytes.data() + first * kSectorBytes, bytes.size()))
            << "sectors " << first << " + " << count;
        // The lost sectors of each read must equal the walk's list clipped to that window.
        ASSERT_EQ(read.lost, Within(report.lostRanges, first, count))
            << "sectors " << first << " + " << count;
    }
    // Offsets are random bytes, so these reads mostly start and end inside a sector. Each one is
    // up to 200000 bytes.
    for (int i = 0; i < 20; ++i) {
        const std::uint64_t offset = random() % walked.bytes.size();
        const std::size_t length =
            1 + random() % std::min<std::uint64_t>(walked.bytes.size() - offset, 200000);
        std::vector<std::byte> bytes(length);
        reader.ReadBytes(offset, length, bytes.data());
        ASSERT_TRUE(test::SameBytes(bytes.data(), walked.bytes.data() + offset, length))
            << "bytes " << offset << " + " << length;
    }
}

// One scenario: the array's geometry, how many whole rows of data it holds, and what fails.
struct FaultCase {
    std::string name;
    StripeGeometry geometry;
    std::uint64_t rows;
    Erasures erasures;
};

// The level is set after the aggregate fills the other fields, so any level can be paired with any
// layout.
StripeGeometry Kind(ArrayLevel level, ParityLayout layout, int members, std::uint32_t block,
                    std::uint64_t dataStart) {
    StripeGeometry g{1, layout, members, block, dataStart};
    g.level = level;
    return g;
}

// Builds the array, makes members fail through FUSE or by truncation, walks and retries, then
// checks against Expect and the reader. The seed chooses both the image bytes and the reader's
// random ranges.
void CheckCase(const FaultCase& c, bool viaFuse, std::uint64_t seed) {
    SCOPED_TRACE(c.name + " (" + test::Describe(c.geometry) + ")");
    test::TempFolder folder;
    // The image fills exactly rows whole rows of data.
    const auto image =
        test::PatternBytes(c.rows * test::RowDataSectors(c.geometry) * kSectorBytes, seed);
    const test::StripedArray array(folder, c.geometry, image);
    ArrangementJob job;
    array.FillJobAbsent(job, c.erasures.absent);
    // The job holds the members' sizes as measured now; members cut later end early.
    if (!job.geometry) {
        job.geometry = job.Geometry();
    }
    std::vector<std::unique_ptr<test::FaultyMember>> faulty;
    // Only members with bad ranges or a cut go through FUSE. The others are read straight from
    // their files.
    if (viaFuse) {
        for (int m = 0; m < c.geometry.memberCount; ++m) {
            const auto bad = c.erasures.bad.find(m);
            const auto end = c.erasures.endsAt.find(m);
            if (bad == c.erasures.bad.end() && end == c.erasures.endsAt.end()) {
                continue;
            }
            const std::string mount = folder.File("mount" + std::to_string(m));
            ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
            // UINT64_MAX is passed as the end for a member that has bad sectors but no cut.
            faulty.push_back(std::make_unique<test::FaultyMember>(
                array.MemberPaths()[m],
                bad == c.erasures.bad.end() ? std::vector<SectorRange>{} : bad->second, mount,
                end == c.erasures.endsAt.end() ? UINT64_MAX : end->second));
            ASSERT_TRUE(faulty.back()->Ready()) << "orvane-faultfs did not come up";
            job.devicePaths[m] = faulty.back()->Path();
        }
    } else {
        // This path can only cut members, by truncating each file to its end sector times 512
        // bytes. A case's bad ranges are not applied here.
        for (const auto& [member, end] : c.erasures.endsAt) {
            ASSERT_EQ(::truncate(array.MemberPaths()[member].c_str(), off_t(end * kSectorBytes)),
                      0);
        }
    }

    test::MemorySink sink;
    test::RecordingProgress progress;
    WalkReport report = WalkStripes(job, sink, progress);
    // The first pass loses whole failed spans where nothing rebuilds them; the retry pass
    // reads them again, sector-exact.
    RetryLostSectors(job, report, 1, sink);
    const Expectation expected = Expect(c.geometry, array.Image(), c.erasures);
    ASSERT_EQ(report.end, WalkEnd::Completed) << report.error;
    ASSERT_EQ(sink.bytes.size(), expected.image.size());
    EXPECT_TRUE(test::SameBytes(sink.bytes, expected.image)) << "the image differs";
    // Ranges are compared exactly, so the walk must merge adjacent lost sectors the same way
    // Expect does.
    EXPECT_EQ(report.lostRanges, expected.lost);
    std::uint64_t lost = 0;
    for (const SectorRange& range : expected.lost) {
        lost += range.count;
    }
    EXPECT_EQ(report.sectorsLost, lost);
    // A failed span is rebuilt whole where the redundancy allows: at least the bad sectors.
    EXPECT_GE(report.sectorsRecovered, expected.recovered);
    // Every member that failed is named, with what happened.
    for (const auto& [member, end] : c.erasures.endsAt) {
        bool named = false;
        for (const MemberFault& fault : report.memberFaults) {
            // The report must name the cut member's slot, with its first failing sector at or
            // before the cut.
            named = named || (fault.slot == member && fault.firstSector <= end &&
                              fault.reason.find("ends early") != std::string::npos);
        }
        EXPECT_TRUE(named) << "member " << member + 1 << " ending early is not reported";
    }
    ReaderAgreesWithTheWalk(job, sink, report, seed);
}

TEST(ArrayFaults, Raid6RebuildsTwoUnreadableMembersWhereTheMathsAllows) {
    // Without FUSE members these cases cannot be built, so the whole test is skipped with the
    // reason given.
    const std::string unavailable = test::FaultyMember::Unavailable();
    if (!unavailable.empty()) {
        GTEST_SKIP() << unavailable;
    }
    using L = ParityLayout;
    const auto R6 = ArrayLevel::Raid6;
    // Bad ranges are member sectors that include the data start: 2048 + 3 is three sectors into
    // member 1's data. The masks name absent members by bit, so 0b00100 is member 2.
    const FaultCase cases[] = {
        {"two members bad at overlapping sectors: two erasures, rebuilt from P and Q",
         Kind(R6, L::LeftSymmetric, 6, 16, 2048),
         7,
         {0, {{1, {{2048 + 3, 40}}}, {4, {{2048 + 20, 50}, {2048 + 100, 1}}}}, {}}},
        {"three members bad at one offset: lost there, rebuilt around it",
         Kind(R6, L::LeftAsymmetric, 5, 8, 0),
         6,
         {0, {{0, {{10, 6}}}, {2, {{12, 6}}}, {3, {{14, 6}, {30, 3}}}}, {}}},
        {"one member absent and one bad: rebuilt where P or Q remains",
         Kind(R6, L::RightAsymmetric, 5, 16, 63),
         6,
         {0b00100, {{0, {{63 + 5, 30}, {63 + 70, 4}}}}, {}}},
        {"two members absent and one bad: lost where it is bad",
         Kind(R6, L::LeftSymmetric6, 6, 8, 0),
         7,
         {0b100010, {{3, {{4, 9}, {33, 2}}}}, {}}},
        {"a member that answers end-of-file early, with a bad member",
         Kind(R6, L::RightSymmetric, 5, 8, 0),
         6,
         {0, {{2, {{5, 20}}}}, {{4, 17}}}},
    };
    // Each case takes the next seed, so every case stripes different bytes.
    std::uint64_t seed = 7;
    for (const FaultCase& c : cases) {
        CheckCase(c, /*viaFuse=*/true, seed++);
    }
}

TEST(ArrayFaults, AMemberThatEndsEarlyIsAReadFailure) {
    using L = ParityLayout;
    // Here the far band holds 2 × 4 × 8 = 64 data sectors per member.
    StripeGeometry far = Kind(ArrayLevel::Raid10, L::LeftSymmetric, 3, 8, 0);
    far.farCopies = 2;
    far.farDataSectors = 2 * 4 * 8;
    StripeGeometry near = Kind(ArrayLevel::Raid10, L::LeftSymmetric, 4, 8, 63);
    near.nearCopies = 2;
    StripeGeometry raid1 = Kind(ArrayLevel::Raid1, L::LeftSymmetric, 2, 8, 0);
    // Cut points are member sectors. For example, 63 + 16 × 4 + 5 ends member 1 five sectors into
    // its fifth 16-sector block.
    const FaultCase cases[] = {
        {"complete RAID 5: the sectors past the cut are rebuilt from parity",
         {1, L::LeftSymmetric, 4, 16, 63},
         9,
         {0, {}, {{1, 63 + 16 * 4 + 5}}}},
        {"RAID 5 with a member absent: past the cut nothing can be rebuilt",
         {1, L::LeftAsymmetric, 4, 16, 0},
         9,
         {0b0001, {}, {{2, 16 * 5 + 3}}}},
        {"RAID 6: two members cut, one absent",
         Kind(ArrayLevel::Raid6, L::LeftSymmetric, 6, 8, 2048),
         12,
         {0b001000, {}, {{0, 2048 + 8 * 7}, {4, 2048 + 8 * 9 + 2}}}},
        {"RAID 10 near: the other copy serves", near, 8, {0, {}, {{2, 63 + 8 * 3}}}},
        {"RAID 10 near: both copies cut", near, 8, {0, {}, {{0, 63 + 8 * 5}, {1, 63 + 8 * 5}}}},
        {"RAID 10 far: the far copy serves, read outside the band", far, 4, {0, {}, {{0, 9}}}},
        {"RAID 1", raid1, 6, {0, {}, {{0, 13}}}},
        {"RAID 0: lost", Kind(ArrayLevel::Raid0, L::LeftSymmetric, 3, 8, 0), 5, {0, {}, {{2, 20}}}},
    };
    std::uint64_t seed = 70;
    // Every case here is a cut, so truncation serves and FUSE is not needed.
    for (const FaultCase& c : cases) {
        CheckCase(c, /*viaFuse=*/false, seed++);
    }
}

TEST(ArrayFaults, AMemberBeingRebuiltIsTrustedOnlyBelowItsRecoveryPoint) {
    test::TempFolder folder;
    const StripeGeometry geometry =
        Kind(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5, 8, 2048);
    const auto image = test::PatternBytes(10 * 3 * 8 * kSectorBytes, 5);
    const test::StripedArray array(folder, geometry, image);
    // Member 3 holds garbage from data sector 30 on: its rebuild had not got there.
    {
        // 4096 bytes of 0x5a overwrite member sectors 2048 + 30 to 2048 + 37, eight sectors past
        // the recovery point.
        std::vector<std::byte> junk(4096, std::byte{0x5a});
        const int fd = ::open(array.MemberPaths()[2].c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (2048 + 30) * 512), ssize_t(junk.size()));
        ::close(fd);
    }
    // Tries no member absent, then member 0 absent, then members 0 and 1. In the last, with five
    // RAID 6 members, three are erased from data sector 30 on.
    for (MemberMask absent : {MemberMask{0}, MemberMask{0b00001}, MemberMask{0b00011}}) {
        ArrangementJob job;
        array.FillJobAbsent(job, absent);
        // Marks index 2 valid only below data sector 30, so the walk must not take its bytes from
        // there on.
        job.geometry->members[2].validSectors = 30;
        test::MemorySink sink;
        test::RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        Erasures erasures{absent, {}, {}};
        // Treats everything from data sector 30 on as bad. 1000 sectors reaches past the 80 data
        // sectors (10 rows × 8) that each member holds.
        erasures.bad[2] = {{2048 + 30, 1000}};
        const Expectation expected = Expect(geometry, array.Image(), erasures);
        EXPECT_TRUE(test::SameBytes(sink.bytes, expected.image)) << "absent " << absent;
        EXPECT_EQ(report.lostRanges, expected.lost) << "absent " << absent;
        // This walk has no retry pass, so the recovered count must match exactly.
        EXPECT_EQ(report.sectorsRecovered, expected.recovered) << "absent " << absent;
    }
}

} // namespace
} // namespace orvane
