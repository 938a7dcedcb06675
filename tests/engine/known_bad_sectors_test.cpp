// Member sectors the array's metadata lists as bad: a read over them delivers the rest and
// marks exactly those sectors unreadable (zeros, one fault a run), whatever they hold.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "TempFolder.h"
#include "orvane/io/MemberDevice.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr std::uint64_t kMemberSectors = 256;

TEST(KnownBadSectors, AReadMarksExactlyTheListedSectors) {
    test::TempFolder folder;
    const std::vector<std::byte> bytes = test::PatternBytes(kMemberSectors * kSectorBytes, 12);
    const std::string path = folder.File("member.img");
    test::WriteWholeFile(path, bytes);
    struct Case {
        const char* name;
        MemberLimits limits;
        std::uint64_t first;
        std::uint32_t count;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> faults; // member sector, count
    };
    const std::vector<Case> cases = {
        {"two runs inside", {0, UINT64_MAX, {{10, 4}, {40, 2}}}, 8, 40, {{10, 4}, {40, 2}}},
        {"a run across the span's start", {0, UINT64_MAX, {{4, 8}}}, 8, 16, {{8, 4}}},
        {"a run across the span's end", {0, UINT64_MAX, {{20, 8}}}, 8, 16, {{20, 4}}},
        {"runs beside the span", {0, UINT64_MAX, {{0, 8}, {24, 8}}}, 8, 16, {}},
        {"with the valid part ending inside a run",
         {0, 30, {{26, 8}}},
         20,
         20,
         {{26, 4}, {30, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemberDevice device;
        ASSERT_EQ(device.Open(path, 1, c.limits), "");
        std::vector<std::byte> buffer(std::size_t{c.count} * kSectorBytes, std::byte{0x5a});
        SpanRead read;
        device.ReadSpan(c.first, c.count, buffer.data(), read);
        ASSERT_EQ(read.faults.size(), c.faults.size());
        std::vector<bool> marked(c.count, false);
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            EXPECT_EQ(read.faults[i].firstSector, c.faults[i].first);
            EXPECT_EQ(read.faults[i].sectorCount, c.faults[i].second);
            for (std::uint64_t s = 0; s < c.faults[i].second; ++s) {
                marked[c.faults[i].first - c.first + s] = true;
            }
        }
        if (!c.faults.empty()) {
            EXPECT_NE(read.faults[0].reason.find("bad-block log"), std::string::npos);
        }
        for (std::uint32_t s = 0; s < c.count; ++s) {
            EXPECT_EQ(read.IsUnreadable(s), marked[s]) << "sector " << c.first + s;
            const std::vector<std::byte> got(buffer.begin() + s * kSectorBytes,
                                             buffer.begin() + (s + 1) * kSectorBytes);
            const auto at = static_cast<long>((c.first + s) * kSectorBytes);
            const std::vector<std::byte> want =
                marked[s]
                    ? std::vector<std::byte>(kSectorBytes)
                    : std::vector<std::byte>(bytes.begin() + at, bytes.begin() + at + kSectorBytes);
            EXPECT_TRUE(test::SameBytes(got, want)) << "sector " << c.first + s;
        }
        EXPECT_FALSE(device.Gone());
    }
}

} // namespace
} // namespace orvane
