/*
 * Tests WalkStripes. It reads the member images that StripedArray builds and writes the image back
 * to a MemorySink row by row, and each test compares the result with the original image byte for
 * byte. Cases cover RAID 0 and parity layouts with each slot missing in turn, many-row bands, loop
 * devices, the row bound taken from the member size, and members past 2 TiB. They also check chunk
 * sizes and progress figures. The walk can end by completion, stop, sink refusal, write failure or
 * open failure, and in each case the sink's finish must be called exactly once. RebuildChunk is
 * checked on its own against the absent member's bytes.
 */
#include "ByteCompare.h"
#include "LoopDevice.h"
#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/geometry/RowOrder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace orvane {
namespace {

using test::MemorySink;
using test::RecordingProgress;
using test::StripedArray;
using test::StripeGeometry;
using test::TempFolder;

// One round-trip case: an image striped with this geometry over enough rows for the parity to
// visit every member and wrap, rebuilt with each member absent in turn.
struct RoundTripCase {
    // 0 stripes data only; 1 gives each row one parity block, so a row holds members − 1 data
    // blocks (see perRow).
    int raidLevel;
    ParityLayout layout;
    int members;
    std::uint32_t blockSectors;
    std::uint64_t dataStart;
};

// Names the geometry and the missing slot in every failed expectation, so a failure points at one
// case of the whole table.
std::string Describe(const RoundTripCase& c, int missing) {
    return std::string(c.raidLevel == 1 ? "RAID 5 " : "RAID 0 ") + test::LayoutName(c.layout) +
           ", " + std::to_string(c.members) + " members, block " + std::to_string(c.blockSectors) +
           ", data start " + std::to_string(c.dataStart) + ", missing slot " +
           std::to_string(missing);
}

TEST(StripeWalker, RoundTripsEveryLayoutBlockSizeDataStartAndAbsentMember) {
    using L = ParityLayout;
    // The cases cover each parity layout with 3 to 8 members, blocks of 8 to 1024 sectors and data
    // starts of 0, 63 and 2048.
    const RoundTripCase cases[] = {
        {0, L::LeftSymmetric, 2, 128, 0},     {0, L::LeftAsymmetric, 3, 8, 63},
        {0, L::LeftSymmetric, 5, 24, 2048},   {0, L::LeftAsymmetric, 8, 128, 0},
        {1, L::LeftAsymmetric, 3, 8, 0},      {1, L::LeftAsymmetric, 4, 128, 0},
        {1, L::LeftAsymmetric, 6, 24, 63},    {1, L::LeftAsymmetric, 3, 1024, 2048},
        {1, L::LeftSymmetric, 3, 128, 63},    {1, L::LeftSymmetric, 4, 16, 63},
        {1, L::LeftSymmetric, 7, 40, 2048},   {1, L::LeftSymmetric, 5, 256, 0},
        {1, L::RightAsymmetric, 3, 32, 0},    {1, L::RightAsymmetric, 5, 24, 63},
        {1, L::RightAsymmetric, 8, 64, 2048}, {1, L::RightSymmetric, 3, 1024, 63},
        {1, L::RightSymmetric, 4, 8, 2048},   {1, L::RightSymmetric, 8, 64, 0},
    };
    for (const RoundTripCase& c : cases) {
        TempFolder folder;
        const StripeGeometry geometry{c.raidLevel, c.layout, c.members, c.blockSectors,
                                      c.dataStart};
        // With 3 members, rows 0, 1 and 2 put parity on three different slots, and row 3 comes
        // back to row 0's slot.
        const std::size_t rows = c.members + 1;
        const int perRow = c.raidLevel == 1 ? c.members - 1 : c.members;
        // Example {1, LeftAsymmetric, 3, 8, 0}: 4 rows × 2 data blocks × 8 sectors × 512 = 32768
        // bytes with pattern seed 3 × 7 + 8 = 29, so neighbouring cases hold different bytes.
        const auto image = test::PatternBytes(rows * perRow * c.blockSectors * kSectorBytes,
                                              c.members * 7 + c.blockSectors);
        const StripedArray array(folder, geometry, image);
        // RAID 0 runs only with missing = -1; a parity case runs once more for each slot 0 …
        // members − 1.
        const int lastMissing = c.raidLevel == 1 ? c.members - 1 : -1;
        for (int missing = -1; missing <= lastMissing; ++missing) {
            ArrangementJob job;
            array.FillJob(job, missing);
            MemorySink sink;
            RecordingProgress progress;
            const WalkReport report = WalkStripes(job, sink, progress);
            EXPECT_EQ(report.end, WalkEnd::Completed) << Describe(c, missing);
            EXPECT_TRUE(test::SameBytes(sink.bytes, image)) << Describe(c, missing);
            // bytesCopied is exactly the image size: bytes made for a missing slot count as
            // copied, and parity is not counted.
            EXPECT_EQ(report.bytesCopied, std::int64_t(image.size())) << Describe(c, missing);
            EXPECT_EQ(report.sectorsLost, 0u) << Describe(c, missing);
            // One BeginRow per row and one finish call, whichever slot was missing.
            EXPECT_EQ(sink.rowStarts.size(), rows) << Describe(c, missing);
            EXPECT_EQ(sink.finishCalls, 1) << Describe(c, missing);
        }
    }
}

TEST(StripeWalker, RoundTripsAcrossManyBands) {
    // Members are read in bands of at least 2 MiB: 4 rows of 512 KiB blocks. 9 rows make two
    // full bands and a short one, with the parity rotation (3 rows) out of step with them.
    TempFolder folder;
    const std::size_t rows = 9;
    // 9 rows × 2 data blocks × 1024 sectors × 512 bytes = 9 MiB.
    const auto image = test::PatternBytes(rows * 2 * 1024 * 512, 99);
    const StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 1024, 63}, image);
    // Runs with missing = -1 and then with each of the three slots missing.
    for (int missing = -1; missing < 3; ++missing) {
        ArrangementJob job;
        array.FillJob(job, missing);
        MemorySink sink;
        RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        EXPECT_EQ(report.end, WalkEnd::Completed);
        EXPECT_EQ(sink.rowStarts.size(), rows);
        EXPECT_TRUE(test::SameBytes(sink.bytes, image)) << "missing slot " << missing;
    }
}

TEST(StripeWalker, RoundTripsOnReadOnlyLoopDevices) {
    // Members as real block devices: read-only loop devices over the member images.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "attaching loop devices needs root";
    }
    TempFolder folder;
    const std::size_t rows = 12;
    // 12 rows × 3 data blocks of 128 sectors across 4 members.
    const auto image = test::PatternBytes(rows * 3 * 128 * 512, 77);
    const StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image);
    std::vector<std::unique_ptr<test::LoopDevice>> loops;
    for (const std::string& path : array.MemberPaths()) {
        loops.push_back(std::make_unique<test::LoopDevice>(path));
        // An empty path means the loop device could not be attached, so the test is skipped with
        // its error instead of failing.
        if (loops.back()->Path().empty()) {
            GTEST_SKIP() << loops.back()->Error();
        }
    }
    for (int missing : {-1, 0}) {
        ArrangementJob job;
        array.FillJob(job, missing);
        // Only the device paths change; the slot FillJob marked as missing stays missing.
        for (int slot = 0; slot < 4; ++slot) {
            job.devicePaths[slot] = loops[slot]->Path();
        }
        MemorySink sink;
        RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        EXPECT_EQ(report.end, WalkEnd::Completed) << report.error;
        EXPECT_TRUE(test::SameBytes(sink.bytes, image)) << "missing slot " << missing;
    }
}

TEST(StripeWalker, Raid0ThreeMembersInterleavesBlocksOfEachMember) {
    // The file is member 0 sectors 0-127, member 1 sectors 0-127, member 2 sectors 0-127,
    // member 0 sectors 128-255 ... checked here against the members' own bytes.
    TempFolder folder;
    // 3 rows of 3 blocks: image blocks 0 … 8.
    const auto image = test::PatternBytes(3 * 3 * 128 * 512, 11);
    const StripedArray array(folder, {0, ParityLayout::LeftSymmetric, 3, 128, 0}, image);
    ArrangementJob job;
    array.FillJob(job);
    MemorySink sink;
    RecordingProgress progress;
    WalkStripes(job, sink, progress);
    const std::size_t block = 128 * 512;
    // With data start 0, image block b is block b / 3 of member b mod 3; e.g. block 5 is member
    // 2's sectors 128–255.
    for (std::size_t b = 0; b < 9; ++b) {
        const auto member = test::ReadWholeFile(array.MemberPaths()[b % 3]);
        const std::size_t at = (b / 3) * block;
        EXPECT_TRUE(std::equal(member.begin() + at, member.begin() + at + block,
                               sink.bytes.begin() + b * block))
            << "block " << b;
    }
}

struct ProgressCase {
    std::uint32_t blockSectors;
    // The chunk sizes in bytes that the sink should see for one block, in order.
    std::vector<std::size_t> chunksOfBlock;
};

TEST(StripeWalker, ReportsBytesAfterEveryChunkAndPercentAfterEveryBlock) {
    // Chunks are at most 8192 bytes (16 sectors): a 24-sector block gives 8192 then 4096, 128
    // sectors give eight full chunks and 1024 sectors give 64.
    const ProgressCase cases[] = {{8, {4096}},
                                  {16, {8192}},
                                  {24, {8192, 4096}},
                                  {128, std::vector<std::size_t>(8, 8192)},
                                  {1024, std::vector<std::size_t>(64, 8192)}};
    for (const ProgressCase& c : cases) {
        TempFolder folder;
        const int members = 3;
        const std::size_t rows = 4;
        // 3 members with parity hold 2 data blocks a row, so 4 rows make 8 blocks; the block size
        // doubles as the pattern seed.
        const auto image = test::PatternBytes(rows * 2 * c.blockSectors * 512, c.blockSectors);
        // Five sectors before the data start: counted in the total, so the bar stops short
        // of 100.
        const StripedArray array(
            folder, {1, ParityLayout::LeftAsymmetric, members, c.blockSectors, 5}, image);
        ArrangementJob job;
        // Slot 1 is missing, so its blocks must be made in the same chunk sizes as the blocks that
        // are read.
        array.FillJob(job, /*missingSlot=*/1);
        MemorySink sink;
        RecordingProgress progress;
        WalkStripes(job, sink, progress);

        std::vector<std::size_t> expectedChunks;
        for (std::size_t block = 0; block < rows * 2; ++block) {
            expectedChunks.insert(expectedChunks.end(), c.chunksOfBlock.begin(),
                                  c.chunksOfBlock.end());
        }
        EXPECT_EQ(sink.chunkLengths, expectedChunks) << "block " << c.blockSectors;
        ASSERT_EQ(progress.byteFigures.size(), expectedChunks.size());
        std::int64_t bytes = 0;
        // byteFigures are running totals: entry i equals the sum of chunks 0 … i.
        for (std::size_t i = 0; i < expectedChunks.size(); ++i) {
            bytes += std::int64_t(expectedChunks[i]);
            EXPECT_EQ(progress.byteFigures[i], bytes);
        }
        // The percentage is taken against two members' full size, the 5 sectors before the data
        // start included.
        const std::int64_t total = 2 * array.MemberSectors() * 512;
        ASSERT_EQ(progress.percentFigures.size(), rows * 2);
        const std::int64_t blockBytes = c.blockSectors * 512;
        for (std::size_t block = 0; block < rows * 2; ++block) {
            // Integer division: the figure after block k is (k + 1) × block bytes × 100 / total,
            // rounded down.
            EXPECT_EQ(progress.percentFigures[block],
                      int(std::int64_t(block + 1) * blockBytes * 100 / total));
        }
    }
}

TEST(StripeWalker, WalksOnlyRowsThatPassTheBoundTest) {
    struct Case {
        std::uint64_t dataStart;
        std::int64_t memberSectors;
        std::size_t rows;
    };
    // Software array of 1000 sectors: rows at 63 ... 831; hardware array of 950 sectors: rows
    // at 0 ... 896, whose last row reaches past the members' end and reads zeros there.
    for (const Case& c :
         {Case{63, 1000, 7}, Case{0, 950, 8}, Case{2048, 2048 + 5 * 128 + 100, 5}}) {
        TempFolder folder;
        // 10 rows of 3 data blocks, more than any case walks, so the cut member size decides the
        // row count.
        const auto image = test::PatternBytes(10 * 3 * 128 * 512, 5);
        const StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 4, 128, c.dataStart},
                                 image);
        // Cut every member to the size of the case.
        for (const std::string& path : array.MemberPaths()) {
            ASSERT_EQ(::truncate(path.c_str(), c.memberSectors * 512), 0);
        }
        for (int missing : {-1, 2}) {
            ArrangementJob job;
            array.FillJob(job, missing);
            // The job's member size is set to the cut length so that it agrees with the truncated
            // files.
            job.memberSectors = c.memberSectors;
            MemorySink sink;
            RecordingProgress progress;
            const WalkReport report = WalkStripes(job, sink, progress);
            const std::size_t rowBytes = 3 * 128 * 512;
            ASSERT_EQ(sink.rowStarts.size(), c.rows) << "data start " << c.dataStart;
            // Each walked row is written whole, including the row that reaches past the members'
            // end.
            ASSERT_EQ(sink.bytes.size(), c.rows * rowBytes);
            EXPECT_EQ(report.sectorsLost, 0u) << "the member's end is not a read error";
            // Image sector s lies on member sector dataStart + (s / 3 / 128) x 128 + s mod 128
            // of its member; sectors at or past the end come out as zeros.
            for (std::size_t s = 0; s < c.rows * 3 * 128; ++s) {
                // Data start 63, s = 400: row 1, 16 sectors into its block, so member sector 63 +
                // 128 + 16 = 207. Data start 0 with 950 sectors, s = 2748: 7 × 128 + 60 = 956,
                // which is past the end.
                const std::uint64_t memberSector = c.dataStart + (s / (3 * 128)) * 128 + s % 128;
                const bool pastEnd = memberSector >= std::uint64_t(c.memberSectors);
                const auto first = sink.bytes.begin() + s * 512;
                if (pastEnd) {
                    ASSERT_EQ(std::count(first, first + 512, std::byte{0}), 512)
                        << "sector " << s << " missing " << missing;
                } else {
                    ASSERT_TRUE(test::SameBytes(&*first, image.data() + s * 512, 512))
                        << "sector " << s << " missing " << missing;
                }
            }
        }
    }
}

TEST(StripeWalker, EndsAtTheTopOfARowAndAlwaysFinishes) {
    TempFolder folder;
    // 6 rows × 3 data blocks × 128 sectors on 4 members.
    const auto image = test::PatternBytes(6 * 3 * 128 * 512, 9);
    const StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 4, 128, 0}, image);
    const std::size_t rowBytes = 3 * 128 * 512;
    // 3 blocks of 128 sectors, each cut into 8 chunks of 16 sectors: 24 chunks a row.
    const std::size_t chunksPerRow = 3 * 8;

    { // Stop confirmed in the middle of row 1: that row is finished, no further row starts.
        ArrangementJob job;
        array.FillJob(job, 0);
        MemorySink sink;
        sink.onChunk = [&](std::size_t chunk) {
            // 24 + 5 = 29 falls inside row 1, so the stop arrives mid-row and the walk must finish
            // that row first.
            if (chunk == chunksPerRow + 5) {
                job.stopRequested = 1;
            }
        };
        RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        EXPECT_EQ(report.end, WalkEnd::Stopped);
        // Rows 0 and 1 are written whole and row 2 is never begun.
        EXPECT_EQ(sink.bytes.size(), 2 * rowBytes);
        EXPECT_TRUE(std::equal(sink.bytes.begin(), sink.bytes.end(), image.begin()));
        EXPECT_EQ(sink.finishCalls, 1);
    }
    { // The sink gives up at the top of row 3.
        ArrangementJob job;
        array.FillJob(job);
        MemorySink sink;
        // The sink refuses to begin row 3, so rows 0, 1 and 2 are all that is written.
        sink.declineAtRow = 3;
        RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        EXPECT_EQ(report.end, WalkEnd::SinkDeclined);
        EXPECT_EQ(sink.bytes.size(), 3 * rowBytes);
        EXPECT_EQ(sink.finishCalls, 1);
    }
    { // A chunk cannot be stored: the walk ends at once.
        ArrangementJob job;
        array.FillJob(job);
        MemorySink sink;
        // Chunk 30 lies in row 1 (24 chunks a row); bytesCopied stops at 30 chunks of 8192 bytes.
        sink.failAtChunk = 30;
        RecordingProgress progress;
        const WalkReport report = WalkStripes(job, sink, progress);
        EXPECT_EQ(report.end, WalkEnd::WriteFailed);
        EXPECT_EQ(report.bytesCopied, 30 * 8192);
        EXPECT_EQ(sink.finishCalls, 1);
    }
    { // Stop requested before the walk: nothing is written.
        ArrangementJob job;
        array.FillJob(job);
        // The stop is set before the walk starts: no row begins, yet finish is still called once.
        job.stopRequested = 1;
        MemorySink sink;
        RecordingProgress progress;
        EXPECT_EQ(WalkStripes(job, sink, progress).end, WalkEnd::Stopped);
        EXPECT_TRUE(sink.bytes.empty());
        EXPECT_EQ(sink.finishCalls, 1);
    }
}

TEST(StripeWalker, AMemberThatCannotBeOpenedEndsTheWalkBeforeAnythingIsWritten) {
    TempFolder folder;
    const auto image = test::PatternBytes(3 * 2 * 128 * 512, 4);
    const StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 3, 128, 0}, image);
    ArrangementJob job;
    array.FillJob(job);
    // Slot 1 points at a file that does not exist; the error must name it as member 2, counting
    // from 1.
    job.devicePaths[1] = folder.File("gone.img");
    MemorySink sink;
    RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);
    EXPECT_EQ(report.end, WalkEnd::OpenFailed);
    EXPECT_NE(report.error.find("member 2"), std::string::npos) << report.error;
    EXPECT_NE(report.error.find(folder.File("gone.img")), std::string::npos) << report.error;
    // The error carries the system's message for the failed open.
    EXPECT_NE(report.error.find("No such file or directory"), std::string::npos) << report.error;
    // Nothing is begun and no progress is reported, yet finish is still called once.
    EXPECT_TRUE(sink.rowStarts.empty());
    EXPECT_TRUE(progress.byteFigures.empty());
    EXPECT_EQ(sink.finishCalls, 1);
}

TEST(StripeWalker, WalksTheLastRowsOfMembersBeyondTwoTebibytes) {
    // Sparse members of 2 TiB + 1 MiB; the array's last rows are written at their end and the
    // walk starts 8 rows before it, so only those rows are read.
    TempFolder folder;
    // 2^32 + 2048 sectors: 2 TiB + 1 MiB.
    const std::int64_t memberSectors = (std::int64_t{1} << 32) + 2048;
    const std::uint32_t block = 128;
    const std::uint64_t rows = 8;
    // 2^32 + 2048 − 8 × 128 = 2^32 + 1024: the 8 rows end exactly at the members' end, and every
    // sector read lies past sector 2^32.
    const std::uint64_t dataStart = std::uint64_t(memberSectors) - rows * block;
    const auto image = test::PatternBytes(rows * 3 * block * 512, 17);
    // Striped as if the data started at sector 0; pwrite then places each member's bytes at
    // dataStart.
    const auto members = test::StripeImage(image, {1, ParityLayout::LeftSymmetric, 4, block, 0});
    ArrangementJob job;
    for (int m = 0; m < 4; ++m) {
        const std::string path = folder.File("big" + std::to_string(m) + ".img");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate sets the full size without writing it; if the file system refuses, the test is
        // skipped.
        if (::ftruncate(fd, memberSectors * 512) != 0) {
            ::close(fd);
            GTEST_SKIP() << "the temporary folder's file system cannot hold a 2 TiB sparse file";
        }
        ASSERT_EQ(::pwrite(fd, members[m].data(), members[m].size(), off_t(dataStart * 512)),
                  ssize_t(members[m].size()));
        ::close(fd);
        job.devicePaths[m] = path;
        // Slot 1 carries kBlankMember instead of its index, and the image must still come back
        // whole from the other three slots.
        job.members[m] = m == 1 ? kBlankMember : std::uint16_t(m);
    }
    job.raidLevel = 1;
    job.parityLayout = ParityLayout::LeftSymmetric;
    job.memberCount = 4;
    job.blockSectors = block;
    job.dataStartSector = dataStart;
    // The job is filled field by field here, not by FillJob.
    job.memberSectors = memberSectors;
    MemorySink sink;
    RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);
    EXPECT_EQ(report.end, WalkEnd::Completed);
    EXPECT_EQ(sink.rowStarts.size(), rows);
    EXPECT_TRUE(test::SameBytes(sink.bytes, image));
}

TEST(StripeWalker, RebuildChunkIsTheXorOfTheOtherMembers) {
    // Members A, B and parity P = A xor B; with B absent the rebuilt chunk equals B.
    TempFolder folder;
    // 2 rows × 2 data blocks × 16 sectors on 3 members.
    const auto image = test::PatternBytes(2 * 2 * 16 * 512, 21);
    const StripedArray array(folder, {1, ParityLayout::LeftAsymmetric, 3, 16, 0}, image);
    ArrangementJob job;
    array.FillJob(job, 1);
    // Member 1's file still holds its striped bytes, the reference for each rebuilt chunk.
    const auto b = test::ReadWholeFile(array.MemberPaths()[1]);
    for (std::uint32_t count : {16u, 8u}) {
        for (std::uint64_t sector : {0u, 16u}) {
            // 0x77 marks any byte that RebuildChunk did not write.
            std::vector<std::byte> chunk(count * 512, std::byte{0x77});
            // sector is a member sector: 0 is in row 0's block and 16 in row 1's; count 8 rebuilds
            // half a block.
            RebuildChunk(job, chunk.data(), sector, count);
            EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), b.begin() + sector * 512))
                << "sector " << sector << ", count " << count;
        }
    }
}

} // namespace
} // namespace orvane
