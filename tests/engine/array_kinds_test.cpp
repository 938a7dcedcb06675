// Every array kind and layout, striped by the test striper's own arithmetic, walked back with
// no, one and (where the array allows) two members absent: byte for byte the volume. The
// random-access reader reads the same bytes.

#include "ByteCompare.h"
#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/ArrayReader.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/io/MemberSet.h"

#include <bit>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using L = ParityLayout;
using test::StripeGeometry;

// The leading aggregate field is 1 for RAID 5 and 0 for every other level. The level is then set
// explicitly, so the geometry carries exactly the level asked for.
StripeGeometry Kind(ArrayLevel level, L layout, int members, std::uint32_t block,
                    std::uint64_t dataStart) {
    StripeGeometry g{level == ArrayLevel::Raid5 ? 1 : 0, layout, members, block, dataStart};
    g.level = level;
    return g;
}

// Takes the geometry by value and returns the changed copy, so the case lists can chain it onto
// Kind() inline.
StripeGeometry WithDelay(StripeGeometry g, std::uint32_t delay) {
    g.parityDelay = delay;
    return g;
}

// Replaces any per-member data starts with the given list. The list is moved in, so each case owns
// its own starts.
StripeGeometry WithStarts(StripeGeometry g, std::vector<std::uint64_t> starts) {
    g.dataStarts = std::move(starts);
    return g;
}

// Reads a two-character layout text: the letter gives the kind and the digit gives the copy count.
// "n2" gives near 2 and far 1. "f3" gives near 1, far 3 and no offset. "o2" gives near 1, far 2
// and offset copies on. Any letter other than 'n' counts its copies as far copies.
StripeGeometry Raid10(const char* layout, int members, std::uint32_t block,
                      std::uint64_t dataStart) {
    StripeGeometry g = Kind(ArrayLevel::Raid10, L::LeftSymmetric, members, block, dataStart);
    // Only one digit is read, so copy counts above 9 cannot be expressed here.
    const int copies = layout[1] - '0';
    g.nearCopies = layout[0] == 'n' ? copies : 1;
    g.farCopies = layout[0] == 'n' ? 1 : copies;
    // Offset layouts keep their copy count in farCopies and differ from far layouts only by this
    // flag.
    g.offsetCopies = layout[0] == 'o';
    return g;
}

// Data starts of every kind seen in the field, mixed per member.
std::vector<std::uint64_t> Mixed(int members) {
    // The six starts repeat every six members. Mixed(8) gives members 6 and 7 the starts 2048 and
    // 262144 again.
    static const std::uint64_t kStarts[] = {2048, 262144, 0, 63, 264192, 2048};
    std::vector<std::uint64_t> starts;
    for (int m = 0; m < members; ++m) {
        starts.push_back(kStarts[m % 6]);
    }
    return starts;
}

// The absent-member sets to try: none, each one, and pairs (all of them on small arrays);
// only those the array survives.
std::vector<MemberMask> AbsentSets(const ArrayGeometry& geometry) {
    // Builds single-member masks for every member. Pairs are exhaustive up to six members: 15
    // pairs for six members. Larger arrays get five fixed pairs instead. For 16 members these are
    // {0,1}, {0,15}, {1,8}, {14,15} and {2,5}.
    const int n = geometry.memberCount;
    // The empty mask comes first, so the walk with every member present is always tried, as long
    // as the mapping survives it.
    std::vector<MemberMask> sets = {0};
    for (int m = 0; m < n; ++m) {
        sets.push_back(MemberMask{1} << m);
    }
    std::vector<std::pair<int, int>> pairs;
    if (n <= 6) {
        for (int a = 0; a < n; ++a) {
            for (int b = a + 1; b < n; ++b) {
                pairs.push_back({a, b});
            }
        }
    } else {
        pairs = {{0, 1}, {0, n - 1}, {1, n / 2}, {n - 2, n - 1}, {2, 5}};
    }
    for (const auto& [a, b] : pairs) {
        sets.push_back((MemberMask{1} << a) | (MemberMask{1} << b));
    }
    if (geometry.level == ArrayLevel::Raid1) {
        // The bits below the last member are all set. For three members that is 0b011, which
        // repeats the pair {0,1} listed above, so that set is walked twice.
        sets.push_back((MemberMask{1} << (n - 1)) - 1); // all but the last
    }
    std::vector<MemberMask> kept;
    // The mapping itself decides which sets are recoverable. Sets it rejects, such as two absent
    // members on RAID 5, are dropped instead of expected to fail.
    const ArrayMapping mapping(geometry);
    for (MemberMask set : sets) {
        if (mapping.Survives(set)) {
            kept.push_back(set);
        }
    }
    return kept;
}

// Lists members 1-based. Mask 0b101 reads "1,3" and the empty mask reads "none".
std::string MaskText(MemberMask mask) {
    std::string text;
    for (int m = 0; m < kMaxMembers; ++m) {
        if ((mask >> m) & 1u) {
            text += (text.empty() ? "" : ",") + std::to_string(m + 1);
        }
    }
    return text.empty() ? "none" : text;
}

void RoundTrip(const StripeGeometry& geometry, std::uint64_t rows, std::uint64_t seed) {
    SCOPED_TRACE(test::Describe(geometry));
    test::TempFolder folder;
    std::vector<std::byte> image;
    // Striped and mirrored kinds size the image from whole rows: rows × data sectors per row.
    // Linear spans ignore rows and take the sum of the member spans.
    if (test::LevelOf(geometry) != ArrayLevel::Linear) {
        image = test::PatternBytes(rows * test::RowDataSectors(geometry) * kSectorBytes, seed);
    } else {
        std::uint64_t total = 0;
        for (std::uint64_t sectors : geometry.spanSectors) {
            total += sectors;
        }
        image = test::PatternBytes(total * kSectorBytes, seed);
    }
    // The array is built with three extra trailing sectors. The walk below must still produce
    // exactly the image length.
    const test::StripedArray array(folder, geometry, image, /*trailingSectors=*/3);
    // The job with no member absent serves only to get the geometry from which the absent sets are
    // derived.
    ArrangementJob complete;
    array.FillJob(complete);
    for (MemberMask absent : AbsentSets(complete.Geometry())) {
        SCOPED_TRACE("absent members: " + MaskText(absent));
        ArrangementJob job;
        array.FillJobAbsent(job, absent);
        test::MemorySink sink;
        // Reserving the full image size up front keeps the sink from reallocating while the walk
        // appends.
        sink.bytes.reserve(array.Image().size());
        test::RecordingProgress progress;
        // The walk must complete and report zero lost and zero recovered sectors for every
        // surviving set, including those with members absent.
        const WalkReport report = WalkStripes(job, sink, progress);
        ASSERT_EQ(report.end, WalkEnd::Completed) << report.error;
        EXPECT_EQ(report.sectorsLost, 0u);
        EXPECT_EQ(report.sectorsRecovered, 0u);
        ASSERT_EQ(sink.bytes.size(), array.Image().size());
        ASSERT_TRUE(test::SameBytes(sink.bytes, array.Image()));

        // The random-access reader: the whole image in one read, and a range that starts
        // and ends inside sectors.
        const ArrayGeometry g = job.Geometry();
        MemberSet members;
        // Open reports success with an empty message. Any other text fails the case and shows the
        // message.
        ASSERT_EQ(members.Open(job, g), "");
        ArrayReader reader(g, members.Slots());
        std::vector<std::byte> whole(array.Image().size());
        // Read counts in sectors. The image is built from whole sectors, so the byte size divides
        // evenly.
        const ArrayRead read = reader.Read(0, whole.size() / kSectorBytes, whole.data());
        EXPECT_TRUE(read.lost.empty());
        ASSERT_TRUE(test::SameBytes(whole, array.Image()));
        // The range starts a third in plus 7 bytes and runs half the image plus 1001 bytes. It
        // stays inside the image only while the image is several thousand bytes long, which every
        // case here is.
        const std::size_t from = whole.size() / 3 + 7;
        const std::size_t length = whole.size() / 2 + 1001;
        std::vector<std::byte> part(length);
        reader.ReadBytes(from, length, part.data());
        ASSERT_TRUE(test::SameBytes(part.data(), array.Image().data() + from, length));
    }
}

// One round trip: a name for the test list, the geometry, the rows of image.
struct KindCase {
    // Used both as the test name and, hashed, as the pattern seed.
    std::string name;
    StripeGeometry geometry;
    // Rows of image to stripe. The linear case passes 0 because its size comes from the spans.
    std::uint64_t rows;
};

class ArrayKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ArrayKinds, RoundTripWithEveryAbsentSetTheArraySurvives) {
    const KindCase& c = GetParam();
    // Hashing the name gives each case its own byte pattern, and the same pattern on every run
    // with the same standard library.
    RoundTrip(c.geometry, c.rows, std::hash<std::string>{}(c.name));
}

// gtest requires the names to be unique within an instantiation and made of identifier characters,
// which every name listed here is.
std::string CaseName(const ::testing::TestParamInfo<KindCase>& info) {
    return info.param.name;
}

const auto R5 = ArrayLevel::Raid5;
const auto R6 = ArrayLevel::Raid6;

// The delay cases run just past one full rotation, which is members × delay rows. For example,
// LeftSymmetricDelay3 needs 4 × 3 = 12 rows and runs 13. LeftAsymmetricDelay16 needs 5 × 16 = 80
// rows and runs 81.
INSTANTIATE_TEST_SUITE_P(
    Raid5And4, ArrayKinds,
    ::testing::Values(
        KindCase{"LeftAsymmetric3x8", Kind(R5, L::LeftAsymmetric, 3, 8, 0), 7},
        KindCase{"RightAsymmetric5x16Start63", Kind(R5, L::RightAsymmetric, 5, 16, 63), 11},
        KindCase{"LeftSymmetric16x8Start2048", Kind(R5, L::LeftSymmetric, 16, 8, 2048), 17},
        KindCase{"RightSymmetric4x2048Start262144", Kind(R5, L::RightSymmetric, 4, 2048, 262144),
                 5},
        KindCase{"ParityFirst6x24Start63", Kind(R5, L::ParityFirst, 6, 24, 63), 3},
        KindCase{"ParityLast3x128", Kind(R5, L::ParityLast, 3, 128, 0), 4},
        KindCase{"LeftSymmetricMixedStarts",
                 WithStarts(Kind(R5, L::LeftSymmetric, 6, 64, 0), Mixed(6)), 7},
        KindCase{"LeftSymmetricDelay3", WithDelay(Kind(R5, L::LeftSymmetric, 4, 16, 0), 3), 13},
        KindCase{"LeftAsymmetricDelay16", WithDelay(Kind(R5, L::LeftAsymmetric, 5, 8, 2048), 16),
                 81},
        KindCase{"RightSymmetricDelay2", WithDelay(Kind(R5, L::RightSymmetric, 3, 32, 63), 2), 7},
        KindCase{"Raid4", Kind(ArrayLevel::Raid4, L::ParityLast, 4, 16, 2048), 5}),
    CaseName);

// The same pattern holds here: LeftSymmetricDelay4 has 5 × 4 = 20 rows per rotation and runs 21.
// RightAsymmetricDelay2 has 4 × 2 = 8 rows per rotation and runs 9.
INSTANTIATE_TEST_SUITE_P(
    Raid6, ArrayKinds,
    ::testing::Values(
        KindCase{"LeftAsymmetric4x8", Kind(R6, L::LeftAsymmetric, 4, 8, 0), 9},
        KindCase{"RightAsymmetric5x16Start63", Kind(R6, L::RightAsymmetric, 5, 16, 63), 6},
        KindCase{"LeftSymmetric5x1024Start2048", Kind(R6, L::LeftSymmetric, 5, 1024, 2048), 6},
        KindCase{"LeftSymmetric16x8Start262144", Kind(R6, L::LeftSymmetric, 16, 8, 262144), 17},
        KindCase{"RightSymmetric7x32", Kind(R6, L::RightSymmetric, 7, 32, 0), 8},
        KindCase{"ParityFirst5x8Start2048", Kind(R6, L::ParityFirst, 5, 8, 2048), 3},
        KindCase{"ParityLast4x2048", Kind(R6, L::ParityLast, 4, 2048, 0), 2},
        KindCase{"LeftAsymmetric6", Kind(R6, L::LeftAsymmetric6, 5, 16, 63), 5},
        KindCase{"RightAsymmetric6", Kind(R6, L::RightAsymmetric6, 6, 8, 0), 6},
        KindCase{"LeftSymmetric6", Kind(R6, L::LeftSymmetric6, 4, 24, 2048), 4},
        KindCase{"RightSymmetric6", Kind(R6, L::RightSymmetric6, 9, 8, 63), 9},
        KindCase{"ParityFirst6", Kind(R6, L::ParityFirst6, 5, 16, 0), 3},
        KindCase{"LeftSymmetricMixedStarts",
                 WithStarts(Kind(R6, L::LeftSymmetric, 8, 16, 0), Mixed(8)), 9},
        KindCase{"LeftAsymmetricMixedStarts",
                 WithStarts(Kind(R6, L::LeftAsymmetric, 5, 8, 0), {262144, 0, 63, 2048, 264192}),
                 6},
        KindCase{"LeftSymmetricDelay4", WithDelay(Kind(R6, L::LeftSymmetric, 5, 8, 63), 4), 21},
        KindCase{"RightAsymmetricDelay2", WithDelay(Kind(R6, L::RightAsymmetric, 4, 16, 0), 2), 9}),
    CaseName);

StripeGeometry FarWide() {
    StripeGeometry g = Raid10("f2", 4, 16, 2048);
    // The total is 171 sectors. Two copies of 5 blocks of 16 sectors fill 160, and the 11 sectors
    // left over are not a whole block.
    g.farDataSectors = 2 * 5 * 16 + 11; // more than the copies need: the stride is 5
    return g;
}

StripeGeometry Span() {
    StripeGeometry g = Kind(ArrayLevel::Linear, L::LeftSymmetric, 4, 16, 0);
    // The member sizes include a zero-length member and an 8-sector member shorter than one
    // 16-sector block. The total image is 100 + 8 + 0 + 77 = 185 sectors.
    g.spanSectors = {100, 8, 0, 77};
    g.dataStarts = {0, 63, 2048, 262144};
    return g;
}

// Each Raid10 case takes its near, far or offset copies from the layout text. Span passes 0 rows
// because its image size comes from spanSectors.
INSTANTIATE_TEST_SUITE_P(
    MirrorsStripesAndSpans, ArrayKinds,
    ::testing::Values(
        KindCase{"Raid0", Kind(ArrayLevel::Raid0, L::LeftSymmetric, 3, 8, 63), 5},
        KindCase{"Raid0MixedStarts",
                 WithStarts(Kind(ArrayLevel::Raid0, L::LeftSymmetric, 5, 128, 0), Mixed(5)), 3},
        KindCase{"Raid1", Kind(ArrayLevel::Raid1, L::LeftSymmetric, 2, 8, 2048), 9},
        KindCase{"Raid1MixedStarts",
                 WithStarts(Kind(ArrayLevel::Raid1, L::LeftSymmetric, 3, 16, 0), {63, 2048, 0}), 5},
        KindCase{"Near2Over4", Raid10("n2", 4, 128, 2048), 5},
        KindCase{"Near2Over3", Raid10("n2", 3, 16, 0), 6},
        KindCase{"Near3Over5", Raid10("n3", 5, 8, 63), 7},
        KindCase{"Near2MixedStarts", WithStarts(Raid10("n2", 6, 16, 0), Mixed(6)), 4},
        KindCase{"Far2Over3", Raid10("f2", 3, 8, 0), 5}, KindCase{"Far2Wide", FarWide(), 5},
        KindCase{"Far3Over5", Raid10("f3", 5, 24, 63), 4},
        KindCase{"Offset2Over4", Raid10("o2", 4, 16, 262144), 5},
        KindCase{"Offset3Over3", Raid10("o3", 3, 8, 0), 7}, KindCase{"Span", Span(), 0}),
    CaseName);

} // namespace
} // namespace orvane
