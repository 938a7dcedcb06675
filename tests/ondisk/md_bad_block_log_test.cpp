// md's bad-block log on 1.x members: the entries as md writes them (first unit in the high 54
// bits, count in the low 10, units of 2^shift sectors from the member's start), and logs whose
// place, size or entries do not hold, refused as a whole without reading outside the member.

#include "MdSuperblockWriter.h"
#include "TempFolder.h"
#include "orvane/ondisk/MdSuperblock.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace orvane {
namespace {

// Lays each word out little-endian, 8 bytes apiece, in whole sectors prefilled with 0xff, so the
// slots after the last word read as all-ones and end the log. For example, 0x0102 becomes 02 01
// followed by six zero bytes.
std::vector<std::byte> Words(const std::vector<std::uint64_t>& words, std::size_t sectors = 1) {
    std::vector<std::byte> bytes(sectors * 512, std::byte{0xff});
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 8; ++b) {
            bytes[i * 8 + b] = static_cast<std::byte>(words[i] >> (8 * b));
        }
    }
    return bytes;
}

// Uses the writer's own encoding, so the cases give a unit and a count rather than the packed
// bits.
std::uint64_t Word(std::uint64_t unit, std::uint32_t units) {
    return test::MdBadBlockWord({unit, units});
}

TEST(MdBadBlockLog, EntriesAreReadInTheirUnitsSortedAndMerged) {
    struct Case {
        const char* name;
        std::uint32_t shift;
        std::vector<std::uint64_t> words;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges; // empty with `refused`
        bool refused;
    };
    // Traces: shift 3 turns unit 300, count 2 into sector 2400, 16 sectors. 2000+10 and 2005+10
    // overlap into 2000 to 2014, and 2015+1 touches that, giving 2000 for 16. 4090 + 7 = 4097
    // passes the 4096-sector member. 2^53 shifted by 32 overflows 64 bits. One bad entry refuses
    // the whole log.
    const std::vector<Case> cases = {
        {"none", 0, {}, {}, false},
        {"one", 0, {Word(2100, 24)}, {{2100, 24}}, false},
        {"the longest count", 0, {Word(0, 1023)}, {{0, 1023}}, false},
        {"in 4 KiB units", 3, {Word(300, 2)}, {{2400, 16}}, false},
        {"sorted and merged",
         0,
         {Word(3000, 8), Word(2000, 10), Word(2005, 10), Word(2015, 1)},
         {{2000, 16}, {3000, 8}},
         false},
        {"all ones ends the list",
         0,
         {Word(10, 1), ~std::uint64_t{0}, Word(20, 1)},
         {{10, 1}},
         false},
        {"a count of none", 0, {Word(10, 0)}, {}, true},
        {"past the end", 0, {Word(4096, 1)}, {}, true},
        {"reaching past the end", 0, {Word(4090, 7)}, {}, true},
        {"a unit that would wrap", 32, {Word(std::uint64_t{1} << 53, 1)}, {}, true},
        {"a shift md never uses", 40, {Word(0, 1)}, {}, true},
        {"one bad entry among good ones", 0, {Word(10, 1), Word(1ull << 50, 1)}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::byte> log = Words(c.words);
        std::vector<ondisk::MdBadRange> ranges;
        std::string problem;
        const bool held =
            ondisk::ParseMdBadBlockLog({log.data(), log.size()}, c.shift, 4096, &ranges, &problem);
        EXPECT_EQ(held, !c.refused) << problem;
        if (!held) {
            // A refusal must always come with a reason.
            EXPECT_FALSE(problem.empty());
            continue;
        }
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].firstSector, c.ranges[i].first);
            EXPECT_EQ(ranges[i].sectorCount, c.ranges[i].second);
        }
    }
}

// A member in memory; reads outside it fail.
ondisk::SectorSource Source(const std::vector<std::byte>& bytes) {
    // The returned reader keeps a reference to bytes, which must outlive it.
    return [&bytes](std::uint64_t first, std::uint32_t count, std::byte* out) {
        // first is checked against the size before the subtraction, so no first + count is ever
        // formed that hostile values could overflow.
        if (first > bytes.size() / 512 || count > bytes.size() / 512 - first) {
            ADD_FAILURE() << "read outside the member: sector " << first << " +" << count;
            return false;
        }
        std::memcpy(out, bytes.data() + first * 512, std::size_t{count} * 512);
        return true;
    };
}

// A two-member level 1 member whose log, 8 sectors at offset 8, is the one placement the mutation
// test writes entries into.
test::MdFixture LoggedMember() {
    test::MdFixture f;
    f.level = 1;
    f.raidDisks = 2;
    f.dataOffset = 2048;
    f.usedSectors = 1024;
    f.dataSize = 1024;
    f.roles = {0, 1};
    f.featureMap = 8;
    f.bblogSectors = 8;
    f.bblogOffset = 8;
    return f;
}

TEST(MdBadBlockLog, TheScanReadsTheLogOfTheSuperblockItFinds) {
    test::TempFolder folder;
    const std::string path = folder.File("member.img");
    test::WriteWholeFile(path, std::vector<std::byte>(3072 * 512));
    const test::MdFixture f = LoggedMember();
    test::WriteMdSuperblock(path, f);
    // The entry names sector 2088 within the member, and the scan reports it unchanged: units
    // count from the member's start, not from dataOffset.
    test::WriteMdBadBlockLog(path, f, {Word(2048 + 40, 8)});
    const std::vector<std::byte> member = test::ReadWholeFile(path);
    const ondisk::MdMemberScan scan = ondisk::ScanMdMember(Source(member), 3072);
    ASSERT_EQ(scan.found.size(), 1u);
    const ondisk::MdSuperblock& sb = scan.found[0].superblock;
    EXPECT_TRUE(sb.badBlockLogProblem.empty()) << sb.badBlockLogProblem;
    ASSERT_EQ(sb.badBlocks.size(), 1u);
    EXPECT_EQ(sb.badBlocks[0].firstSector, 2048u + 40);
    EXPECT_EQ(sb.badBlocks[0].sectorCount, 8u);
}

TEST(MdBadBlockLog, MutatedLogFieldsAndEntriesAreReadWithinTheMember) {
    // Hostile shifts, sizes, places and entries: the log is used only when every entry lies
    // inside the member, is refused with a reason otherwise, and is never read outside it
    // (the sanitizer build checks the reads too).
    test::TempFolder folder;
    const std::string path = folder.File("member.img");
    constexpr std::uint64_t kSectors = 3072;
    // The fixed seed 77 replays the same 300 rounds on every run.
    std::mt19937_64 random(77);
    // Negative, zero, small, the member's end and both int32 extremes, to reach the arithmetic
    // that could overflow.
    const std::int32_t offsets[] = {8,    -8,         -9,        0, 1, int(kSectors),
                                    3056, 0x7fffffff, INT32_MIN, -1};
    const std::uint16_t sizes[] = {0, 1, 8, 9, 0xffff, 4, 8, 8};
    for (int round = 0; round < 300; ++round) {
        test::WriteWholeFile(path, std::vector<std::byte>(kSectors * 512));
        test::MdFixture f = LoggedMember();
        // One round in four takes any byte as the shift; the rest take 0 to 3.
        f.bblogShift = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 4);
        f.bblogSectors = sizes[random() % std::size(sizes)];
        f.bblogOffset = offsets[random() % std::size(offsets)];
        std::vector<std::uint64_t> words;
        for (int k = 0; k < int(random() % 6); ++k) {
            // A third of the words are raw random bits. The rest aim up to 8 sectors past the end
            // with counts of 0 to 39, so zero counts and overruns both occur.
            words.push_back(random() % 3 == 0 ? random()
                                              : Word(random() % (kSectors + 8), random() % 40));
        }
        test::WriteMdSuperblock(path, f);
        // Entries are written only at the fixture's own placement. Every other placement leaves
        // the zeroed image there, which the scan must still read within bounds.
        if (f.bblogOffset == 8 && f.bblogSectors <= 8) {
            test::WriteMdBadBlockLog(path, f, words);
        }
        const std::vector<std::byte> member = test::ReadWholeFile(path);
        const ondisk::MdMemberScan scan = ondisk::ScanMdMember(Source(member), kSectors);
        ASSERT_EQ(scan.found.size(), 1u);
        const ondisk::MdSuperblock& sb = scan.found[0].superblock;
        // A log is either used without a problem or leaves no ranges.
        EXPECT_TRUE(sb.badBlocks.empty() || sb.badBlockLogProblem.empty());
        std::uint64_t end = 0;
        // Ranges come back sorted, non-overlapping, non-empty and inside the member; end carries
        // the previous range's end.
        for (const ondisk::MdBadRange& r : sb.badBlocks) {
            EXPECT_GT(r.sectorCount, 0u);
            EXPECT_GE(r.firstSector, end);
            EXPECT_LE(r.firstSector, kSectors);
            EXPECT_LE(r.sectorCount, kSectors - r.firstSector);
            end = r.firstSector + r.sectorCount;
        }
    }
}

} // namespace
} // namespace orvane
