// Arrays put together from md superblocks that the test fixture writes from the public field
// layout: every metadata version, members in any order, and the members md itself would not
// trust (stale, foreign, reshaping, being rebuilt) named.

#include "ByteCompare.h"
#include "MdSuperblockWriter.h"
#include "RecordingSinks.h"
#include "StripedArray.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/cli/MdAssembly.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unistd.h>

namespace orvane {
namespace {

using test::MdFixture;
using test::StripeGeometry;

// md's layout number of a geometry.
std::uint32_t MdLayout(const StripeGeometry& g) {
    // RAID 10 packs near copies in the low byte, far copies in the next byte and offset copies as
    // bit 16. Near 2 with far 1 gives 2 | 0x100 = 0x102; near 1 with far 2 in offset form gives
    // 0x10201.
    if (test::LevelOf(g) == ArrayLevel::Raid10) {
        return static_cast<std::uint32_t>(g.nearCopies) |
               static_cast<std::uint32_t>(g.farCopies) << 8 | (g.offsetCopies ? 0x10000u : 0u);
    }
    // Other levels map the parity layout onto md's numbers: 0 to 5 for the single-parity layouts,
    // 16 to 20 for the RAID 6 variants.
    switch (g.layout) {
    case ParityLayout::LeftAsymmetric:
        return 0;
    case ParityLayout::RightAsymmetric:
        return 1;
    case ParityLayout::LeftSymmetric:
        return 2;
    case ParityLayout::RightSymmetric:
        return 3;
    case ParityLayout::ParityFirst:
        return 4;
    case ParityLayout::ParityLast:
        return 5;
    case ParityLayout::LeftAsymmetric6:
        return 16;
    case ParityLayout::RightAsymmetric6:
        return 17;
    case ParityLayout::LeftSymmetric6:
        return 18;
    case ParityLayout::RightSymmetric6:
        return 19;
    case ParityLayout::ParityFirst6:
        return 20;
    }
    return 0;
}

// md's level number for each array level: linear is -1, and each RAID level is its own number.
std::int32_t MdLevel(ArrayLevel level) {
    switch (level) {
    case ArrayLevel::Linear:
        return -1;
    case ArrayLevel::Raid0:
        return 0;
    case ArrayLevel::Raid1:
        return 1;
    case ArrayLevel::Raid4:
        return 4;
    case ArrayLevel::Raid5:
        return 5;
    case ArrayLevel::Raid6:
        return 6;
    case ArrayLevel::Raid10:
        return 10;
    }
    return 0;
}

// A striped array whose members carry md superblocks of one version.
class MdArrayFixture {
public:
    // Builds a patterned image of the given rows and stripes it over the members with 300 trailing
    // sectors each. It then prepares one superblock description per slot; nothing reaches the
    // members until Write.
    MdArrayFixture(const StripeGeometry& geometry, int major, int minor, std::uint64_t rows)
        : geometry_(geometry),
          image_(test::PatternBytes(rows * test::RowDataSectors(geometry) * kSectorBytes,
                                    rows * 31 + geometry.memberCount)),
          // Room after the data for a superblock at the end (1.0, 0.90).
          array_(folder_, geometry, image_, /*trailingSectors=*/300) {
        const int n = geometry.memberCount;
        for (int slot = 0; slot < n; ++slot) {
            MdFixture f;
            f.major = major;
            f.minor = minor;
            // Every member carries the same set UUID, so all belong to one array; flipping a byte
            // in one member's copy makes it foreign.
            f.uuid = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                      0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xf0, 0x01};
            f.level = MdLevel(test::LevelOf(geometry));
            f.layout = MdLayout(geometry);
            f.chunkSectors = geometry.blockSectors;
            f.raidDisks = static_cast<std::uint32_t>(n);
            f.dataOffset = test::DataStartOf(geometry, slot);
            // The used size is the striped data area: the member's size less its data start and
            // the 300 trailing sectors.
            f.usedSectors = DataSectors(slot);
            // data_size runs to the member's end. Only minor version 0 (metadata 1.0) holds back
            // 16 further sectors, since 0.90 has minor 90.
            f.dataSize = MemberSectors(slot) - f.dataOffset - (minor == 0 ? 16 : 0);
            // The role table lists the members backwards: device number is not the slot.
            f.roles.assign(n + 2, 0xffff);
            // With 4 members, slot 0 is device 3 and slot 3 is device 0, so the assembler must
            // read the role table to place members.
            f.devNumber = static_cast<std::uint32_t>(n - 1 - slot);
            f.roles[f.devNumber] = static_cast<std::uint16_t>(slot);
            fixtures_.push_back(f);
        }
    }

    // The member's data area as striped, and its whole size, in sectors.
    std::uint64_t DataSectors(int slot) const {
        // Reads the member file's size, so it is valid only once array_ has been built.
        return MemberSectors(slot) - test::DataStartOf(geometry_, slot) - 300;
    }
    std::uint64_t MemberSectors(int slot) const {
        // Rounds down to whole sectors.
        return static_cast<std::uint64_t>(std::filesystem::file_size(array_.MemberPaths()[slot])) /
               kSectorBytes;
    }

    // Changes made through this reference reach the members only on the next Write.
    MdFixture& Fixture(int slot) { return fixtures_[slot]; }
    void Write() {
        for (int slot = 0; slot < geometry_.memberCount; ++slot) {
            // Rewrites every member's superblock from its description, overwriting what an earlier
            // Write put there.
            test::WriteMdSuperblock(array_.MemberPaths()[slot], fixtures_[slot]);
        }
    }
    const test::StripedArray& Array() const { return array_; }
    const test::TempFolder& Folder() const { return folder_; }

    // The members in another order: backwards, then turned by one.
    std::vector<std::string> Shuffled() const {
        // Members [a, b, c, d] become [d, c, b, a] when reversed, then [c, b, a, d] when rotated
        // by one. Assembly must restore slot order from the superblocks.
        std::vector<std::string> paths = array_.MemberPaths();
        std::reverse(paths.begin(), paths.end());
        std::rotate(paths.begin(), paths.begin() + 1, paths.end());
        return paths;
    }

    cli::MdArray Assemble(const std::vector<std::string>& paths) const {
        // Sizes in sectors follow the paths' order, so each path is paired with its own size
        // whatever the shuffle.
        std::vector<std::uint64_t> sizes;
        for (const std::string& path : paths) {
            sizes.push_back(std::filesystem::file_size(path) / kSectorBytes);
        }
        return cli::AssembleMd(paths, sizes);
    }

private:
    // Declared in the order the constructor needs: the folder and the image exist before array_ is
    // built from them.
    test::TempFolder folder_;
    StripeGeometry geometry_;
    std::vector<std::byte> image_;
    test::StripedArray array_;
    std::vector<MdFixture> fixtures_;
};

// The walk over an assembled array.
WalkReport Walk(const cli::MdArray& md, std::vector<std::byte>& out) {
    ArrangementJob job;
    job.memberCount = static_cast<std::uint16_t>(md.geometry.memberCount);
    for (std::size_t slot = 0; slot < md.slotPaths.size(); ++slot) {
        // A slot that assembly left empty (stale or spare) becomes kBlankMember, so the walk
        // rebuilds it from the other members.
        job.members[slot] =
            md.slotPaths[slot].empty() ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = md.slotPaths[slot];
    }
    job.geometry = md.geometry;
    test::MemorySink sink;
    test::RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);
    // The sink's bytes move into the caller's buffer for comparison with the image.
    out = std::move(sink.bytes);
    return report;
}

std::string AllNotes(const cli::MdArray& md) {
    // Joins the notes one per line so a test can search them all at once.
    std::string text;
    for (const std::string& note : md.notes) {
        text += note + "\n";
    }
    return text;
}

StripeGeometry Kind(ArrayLevel level, ParityLayout layout, int members, std::uint32_t block,
                    std::uint64_t dataStart) {
    StripeGeometry g{1, layout, members, block, dataStart};
    g.level = level;
    return g;
}

struct VersionCase {
    int major;
    int minor;
    std::uint64_t dataStart; // 0 for metadata at the end
};

TEST(MdAssembly, EveryVersionGivesTheGeometryWhateverTheMemberOrder) {
    // 0.90 and 1.0 keep data at sector 0 with metadata at the end; 1.1 starts data at 2048 and 1.2
    // at 262144.
    const VersionCase versions[] = {{0, 90, 0}, {1, 0, 0}, {1, 1, 2048}, {1, 2, 262144}};
    using L = ParityLayout;
    const StripeGeometry kinds[] = {
        Kind(ArrayLevel::Raid6, L::LeftSymmetric, 6, 128, 0),
        Kind(ArrayLevel::Raid6, L::LeftAsymmetric6, 5, 16, 0),
        Kind(ArrayLevel::Raid5, L::RightAsymmetric, 4, 64, 0),
        Kind(ArrayLevel::Raid5, L::ParityFirst, 3, 8, 0),
    };
    for (const VersionCase& v : versions) {
        // Taken by value so each version sets its own data start without changing the table.
        for (StripeGeometry kind : kinds) {
            kind.dataStartSector = v.dataStart;
            SCOPED_TRACE("md " + std::to_string(v.major) + "." + std::to_string(v.minor) + ", " +
                         test::Describe(kind));
            // 2 × members + 1 rows gives 13 rows for six members and 7 for three.
            MdArrayFixture fixture(kind, v.major, v.minor, 2 * kind.memberCount + 1);
            fixture.Write();
            const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
            ASSERT_EQ(md.error, "");
            // Though shuffled, the members come back in slot order, placed by their roles and not
            // by the order given.
            EXPECT_EQ(md.slotPaths, fixture.Array().MemberPaths());
            EXPECT_EQ(md.geometry.level, *kind.level);
            EXPECT_EQ(md.geometry.layout, kind.layout);
            EXPECT_EQ(md.geometry.blockSectors, kind.blockSectors);
            EXPECT_EQ(md.geometry.members[1].dataStart, v.dataStart);
            EXPECT_EQ(md.geometry.imageSectors, fixture.Array().Image().size() / kSectorBytes);
            ASSERT_FALSE(md.notes.empty());
            // The first note names the metadata version: "md 0.90", or "md 1." followed by the
            // minor version.
            EXPECT_NE(md.notes.front().find("md " + std::string(v.major == 0 ? "0.90" : "1.") +
                                            (v.major == 0 ? "" : std::to_string(v.minor))),
                      std::string::npos)
                << md.notes.front();
            std::vector<std::byte> out;
            const WalkReport report = Walk(md, out);
            // The walk over the assembled geometry must complete and give back the image byte for
            // byte.
            EXPECT_EQ(report.end, WalkEnd::Completed) << report.error;
            EXPECT_TRUE(test::SameBytes(out, fixture.Array().Image()));
        }
    }
}

TEST(MdAssembly, MirrorsStripesSpansAndPerMemberOffsets) {
    // Four members, 16-sector chunks and two near copies, with data from sector 2048.
    StripeGeometry near = Kind(ArrayLevel::Raid10, ParityLayout::LeftSymmetric, 4, 16, 2048);
    near.nearCopies = 2;
    // One near copy and two far copies in offset form: md layout 0x10201.
    StripeGeometry offset = near;
    offset.nearCopies = 1;
    offset.farCopies = 2;
    offset.offsetCopies = true;
    StripeGeometry mixed = Kind(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5, 8, 0);
    // Each member's data starts elsewhere, so the assembler must read every member's own
    // data_offset.
    mixed.dataStarts = {2048, 262144, 264192, 2048, 4096};
    const StripeGeometry cases[] = {
        near,
        offset,
        mixed,
        Kind(ArrayLevel::Raid1, ParityLayout::LeftSymmetric, 2, 8, 2048),
        Kind(ArrayLevel::Raid0, ParityLayout::LeftSymmetric, 3, 16, 2048),
        Kind(ArrayLevel::Raid4, ParityLayout::ParityLast, 4, 16, 2048)};
    for (const StripeGeometry& kind : cases) {
        SCOPED_TRACE(test::Describe(kind));
        MdArrayFixture fixture(kind, 1, 2, 6);
        // RAID 0 uses each member's whole data area.
        if (test::LevelOf(kind) == ArrayLevel::Raid0) {
            for (int slot = 0; slot < kind.memberCount; ++slot) {
                // data_size is set to the striped area rather than running through the 300
                // trailing sectors.
                fixture.Fixture(slot).dataSize = fixture.DataSectors(slot);
            }
        }
        fixture.Write();
        const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
        ASSERT_EQ(md.error, "");
        // Every slot's own data start is checked, mixed starts included.
        for (int slot = 0; slot < kind.memberCount; ++slot) {
            EXPECT_EQ(md.geometry.members[slot].dataStart, test::DataStartOf(kind, slot));
        }
        std::vector<std::byte> out;
        EXPECT_EQ(Walk(md, out).end, WalkEnd::Completed);
        EXPECT_TRUE(test::SameBytes(out, fixture.Array().Image()));
    }
}

TEST(MdAssembly, FarCopiesTakeTheirStrideFromTheUsedSize) {
    // 2 members, f2: the second copies start half way through the used size, which is more
    // than the copies need; the walk reads a lost first copy from there.
    StripeGeometry far = Kind(ArrayLevel::Raid10, ParityLayout::LeftSymmetric, 2, 8, 2048);
    far.farCopies = 2;
    // 117 sectors per member: the two copies need 112 (twice 7 rows of 8 sectors), and 5 more are
    // used, so a stride from the used size differs from one taken from the copies alone.
    far.farDataSectors = 2 * 7 * 8 + 5;
    MdArrayFixture fixture(far, 1, 2, 7);
    for (int slot = 0; slot < 2; ++slot) {
        fixture.Fixture(slot).usedSectors = far.farDataSectors;
    }
    fixture.Write();
    const cli::MdArray md = fixture.Assemble(fixture.Array().MemberPaths());
    ASSERT_EQ(md.error, "");
    // 7 rows of two 8-sector chunks: 112 sectors, whatever the used size.
    EXPECT_EQ(md.geometry.imageSectors, 7u * 2 * 8);
    // Member 1's first copies are garbage past its third row: the far copies serve.
    {
        // 32 sectors of junk from data sector 24: four 8-sector chunks starting at the fourth row.
        std::vector<std::byte> junk(8 * 4 * kSectorBytes, std::byte{0x5a});
        const int fd = ::open(fixture.Array().MemberPaths()[0].c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (2048 + 3 * 8) * kSectorBytes),
                  ssize_t(junk.size()));
        ::close(fd);
    }
    cli::MdArray damaged = md;
    // Member 0 is trusted only below data sector 24, so the walk must take its later rows from the
    // far copies.
    damaged.geometry.members[0].validSectors = 3 * 8;
    std::vector<std::byte> out;
    const WalkReport report = Walk(damaged, out);
    // No sector lost and an intact image show the far copies were found at the stride read from
    // the used size.
    EXPECT_EQ(report.sectorsLost, 0u);
    EXPECT_TRUE(test::SameBytes(out, fixture.Array().Image()));
}

TEST(MdAssembly, NamesStaleSparesAndRebuildingMembers) {
    const StripeGeometry kind = Kind(ArrayLevel::Raid6, ParityLayout::LeftSymmetric, 5, 16, 2048);
    { // One stale member: named and left out; the walk rebuilds its slot.
        MdArrayFixture fixture(kind, 1, 2, 7);
        // An event count of 90, behind the others, marks member 3 stale.
        fixture.Fixture(3).events = 90;
        fixture.Write();
        const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
        ASSERT_EQ(md.error, "");
        const std::string notes = AllNotes(md);
        EXPECT_NE(notes.find("(" + fixture.Array().MemberPaths()[3] + ") is stale"),
                  std::string::npos)
            << notes;
        // The stale member's slot is left empty, and the walk rebuilds it through RAID 6.
        EXPECT_EQ(md.slotPaths[3], "");
        std::vector<std::byte> out;
        Walk(md, out);
        EXPECT_TRUE(test::SameBytes(out, fixture.Array().Image()));
    }
    { // Three stale members: RAID 6 cannot do without them.
        MdArrayFixture fixture(kind, 1, 2, 7);
        // Three of five members are stale; RAID 6 rebuilds at most two, so assembly refuses.
        for (int slot : {0, 2, 4}) {
            fixture.Fixture(slot).events = 50;
        }
        fixture.Write();
        const cli::MdArray md = fixture.Assemble(fixture.Array().MemberPaths());
        EXPECT_NE(md.error.find("stale"), std::string::npos) << md.error;
        // The error names the stale members; slot 4's path is the one checked.
        EXPECT_NE(md.error.find(fixture.Array().MemberPaths()[4]), std::string::npos) << md.error;
    }
    { // A spare is named and left out; a member being rebuilt is trusted below its offset.
        MdArrayFixture fixture(kind, 1, 2, 7);
        // Role 0xffff turns member 0 into a spare.
        fixture.Fixture(0).roles[fixture.Fixture(0).devNumber] = 0xffff;
        // Feature bit 2 with a recovery offset of 40 sectors marks member 2 as being rebuilt.
        fixture.Fixture(2).featureMap = 2;
        fixture.Fixture(2).recoveryOffset = 40;
        fixture.Write();
        // Member 3 holds garbage past its recovery point.
        std::vector<std::byte> junk(8192, std::byte{0xee});
        const int fd = ::open(fixture.Array().MemberPaths()[2].c_str(), O_WRONLY);
        // 16 sectors of junk from data sector 40, just past the recovery point, which the
        // assembler must not trust.
        ASSERT_EQ(::pwrite(fd, junk.data(), junk.size(), (2048 + 40) * kSectorBytes),
                  ssize_t(junk.size()));
        ::close(fd);
        const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
        ASSERT_EQ(md.error, "");
        const std::string notes = AllNotes(md);
        EXPECT_NE(notes.find("is a spare: left out"), std::string::npos) << notes;
        EXPECT_NE(notes.find("was being rebuilt: trusted only below data sector 40"),
                  std::string::npos)
            << notes;
        // Member 2 counts as valid only for its first 40 data sectors.
        EXPECT_EQ(md.geometry.members[2].validSectors, 40u);
        std::vector<std::byte> out;
        const WalkReport report = Walk(md, out);
        // With the spare left out and one member partly rebuilt, RAID 6 still recovers every
        // sector.
        EXPECT_EQ(report.sectorsLost, 0u);
        EXPECT_TRUE(test::SameBytes(out, fixture.Array().Image()));
    }
}

TEST(MdAssembly, RefusesNamingTheMember) {
    const StripeGeometry kind = Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 4, 16, 2048);
    struct Case {
        std::string name;
        std::function<void(MdArrayFixture&)> change;
        int namedSlot; // -1: no member named
        std::string says;
    };
    // A UUID bit flipped on member 2 makes it foreign, and feature bit 4 on member 1 marks a
    // reshape.
    const Case cases[] = {
        {"a member of another array", [](MdArrayFixture& f) { f.Fixture(2).uuid[5] ^= 1; }, 2,
         "belongs to another md array"},
        {"a reshape in progress", [](MdArrayFixture& f) { f.Fixture(1).featureMap = 4; }, 1,
         "reshaped"},
        {"a damaged checksum",
         [](MdArrayFixture& f) {
             // Written first so the damage lands on a real superblock. The loop skips its later
             // Write for this case, since that Write would repair it.
             f.Write();
             const int fd = ::open(f.Array().MemberPaths()[3].c_str(), O_WRONLY);
             const char byte = 0x7f;
             // One byte changed inside the superblock at sector 8, where 1.2 metadata sits, so its
             // checksum no longer matches.
             ASSERT_EQ(::pwrite(fd, &byte, 1, 8 * 512 + 100), 1);
             ::close(fd);
         },
         3, "wrong checksum"},
        {"two members in one slot",
         [](MdArrayFixture& f) { f.Fixture(1).roles[f.Fixture(1).devNumber] = 0; }, 1,
         "both hold slot 1"},
        {"a DDF layout",
         [](MdArrayFixture& f) {
             // Layout 8 on every member, so no single member disagrees and none is named.
             for (int s = 0; s < 4; ++s) {
                 f.Fixture(s).layout = 8;
             }
         },
         -1, "DDF"},
        {"md RAID 0 over members of unequal size",
         [](MdArrayFixture& f) {
             // RAID 0 with a data_size of 128 sectors on each member but 144 on slot 2.
             for (int s = 0; s < 4; ++s) {
                 f.Fixture(s).level = 0;
                 f.Fixture(s).dataSize = 16 * (s == 2 ? 9 : 8);
             }
         },
         -1, "different amounts of data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdArrayFixture fixture(kind, 1, 2, 5);
        fixture.Write();
        c.change(fixture);
        if (c.name != "a damaged checksum") {
            fixture.Write();
        }
        const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
        // Each refusal names the fault in words and, where one member is at fault, that member's
        // path.
        EXPECT_NE(md.error.find(c.says), std::string::npos) << md.error;
        if (c.namedSlot >= 0) {
            EXPECT_NE(md.error.find(fixture.Array().MemberPaths()[c.namedSlot]), std::string::npos)
                << md.error;
        }
    }
    { // A 0.90 reshape (minor version 91).
        MdArrayFixture fixture(Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 3, 8, 0), 0, 90,
                               5);
        // A minor version of 91 marks a 0.90 member as mid-reshape.
        fixture.Fixture(0).minor090 = 91;
        fixture.Write();
        EXPECT_NE(fixture.Assemble(fixture.Shuffled()).error.find("reshaped"), std::string::npos);
    }
    { // A member without a superblock.
        MdArrayFixture fixture(kind, 1, 2, 5);
        fixture.Write();
        // 4096 zero bytes over member 0's superblock at sector 8.
        std::vector<std::byte> zeros(4096);
        const int fd = ::open(fixture.Array().MemberPaths()[0].c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 8 * 512), 4096);
        ::close(fd);
        const cli::MdArray md = fixture.Assemble(fixture.Array().MemberPaths());
        // Messages count members from one: slot 0 is "member 1".
        EXPECT_NE(md.error.find("member 1 (" + fixture.Array().MemberPaths()[0] +
                                ") carries no md superblock"),
                  std::string::npos)
            << md.error;
    }
}

TEST(MdSuperblock, ZeroNinetyAcceptsTheFoldedAndTheCutChecksum) {
    for (bool fold : {true, false}) {
        MdArrayFixture fixture(Kind(ArrayLevel::Raid5, ParityLayout::LeftAsymmetric, 3, 8, 0), 0,
                               90, 5);
        for (int slot = 0; slot < 3; ++slot) {
            // Each pass writes all members with one checksum form, carried back into 32 bits or
            // simply cut, and both must be accepted.
            fixture.Fixture(slot).foldChecksum = fold;
            // Large event counts so that the sum carries past 32 bits.
            fixture.Fixture(slot).events = 0xfffffff0ull;
        }
        fixture.Write();
        EXPECT_EQ(fixture.Assemble(fixture.Array().MemberPaths()).error, "") << "fold " << fold;
    }
}

TEST(MdSuperblock, DamagedSuperblocksNeverReadOutOfBounds) {
    // Random bytes changed in valid superblocks of each version: the readers refuse or
    // accept, and never read past what they were given (the sanitizer build checks).
    std::mt19937_64 random(12);
    for (const VersionCase& v : {VersionCase{1, 2, 2048}, VersionCase{0, 90, 0}}) {
        MdArrayFixture fixture(
            Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 3, 8, v.dataStart), v.major,
            v.minor, 3);
        fixture.Write();
        const std::string path = fixture.Array().MemberPaths()[0];
        const std::uint64_t sectors = fixture.MemberSectors(0);
        // The superblock's sector, wherever the version puts it. 4096 bytes from there are saved
        // once and damaged afresh each round.
        const std::uint64_t at = test::MdSuperblockSector(fixture.Fixture(0), sectors);
        std::vector<std::byte> original(4096);
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_EQ(::pread(fd, original.data(), 4096, off_t(at * 512)), 4096);
        for (int round = 0; round < 300; ++round) {
            std::vector<std::byte> bytes = original;
            for (int k = 0; k < 1 + int(random() % 6); ++k) {
                // Odd rounds change bytes within the first 300; even rounds change them anywhere
                // in the 4096.
                const std::size_t where = random() % (round % 2 ? 300 : 4096);
                bytes[where] = static_cast<std::byte>(random());
            }
            ASSERT_EQ(::pwrite(fd, bytes.data(), 4096, off_t(at * 512)), 4096);
            std::string problem;
            // The result is ignored: only that the reading stays in bounds matters here.
            ondisk::ReadMdSuperblock(fd, sectors, &problem);
        }
        ::close(fd);
    }
}

// The member whose path an error names, or -1.
int NamedSlot(const std::string& error, const std::vector<std::string>& paths) {
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
        // Matches "(path)" so a path that is a prefix of another is not taken for it; the first
        // match wins.
        if (error.find("(" + paths[slot] + ")") != std::string::npos) {
            return static_cast<int>(slot);
        }
    }
    return -1;
}

TEST(MdAssembly, HostileFieldsAreRefusedNamingTheMemberAndTheField) {
    // Superblocks with a sound checksum whose fields make no array: each is refused in one
    // line that names the member and the field, before any sum or product is made of them
    // (a RAID 10 layout 0 divided by its zero copies; sizes and offsets near 2^64 wrapped).
    StripeGeometry raid10 = Kind(ArrayLevel::Raid10, ParityLayout::LeftSymmetric, 4, 16, 2048);
    raid10.nearCopies = 2;
    const StripeGeometry raid5 = Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 4, 16, 2048);
    const StripeGeometry raid0 = Kind(ArrayLevel::Raid0, ParityLayout::LeftSymmetric, 3, 16, 2048);
    const StripeGeometry raid5At0 = Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 3, 8, 0);
    // All 64 bits set: the largest size or offset.
    constexpr std::uint64_t kTop = ~std::uint64_t{0};
    struct Case {
        std::string name;
        StripeGeometry kind;
        int major;
        std::function<void(test::MdFixture&)> change;
        std::string field;
    };
    // One field is broken per case. The RAID 10 layouts have no near copies, one copy in all, or 5
    // near copies over 4 members. Sizes and offsets sit near 2^64. One used size is 301 sectors
    // larger, one past the 300 trailing sectors. The 0.90 size is 0x1fffffffe sectors, that is
    // 2^32 − 1 KiB.
    const Case cases[] = {
        {"RAID 10 layout 0", raid10, 1, [](test::MdFixture& f) { f.layout = 0; }, "layout field"},
        {"RAID 10 with no near copies", raid10, 1, [](test::MdFixture& f) { f.layout = 0x100; },
         "layout field"},
        {"RAID 10 with one copy", raid10, 1, [](test::MdFixture& f) { f.layout = 0x101; },
         "layout field"},
        {"RAID 10 with more copies than members", raid10, 1,
         [](test::MdFixture& f) { f.layout = 5; }, "layout field"},
        {"size 2^64 - 1", raid5, 1, [&](test::MdFixture& f) { f.usedSectors = kTop; },
         "size field"},
        {"size 2^64 - 1024", raid5, 1, [&](test::MdFixture& f) { f.usedSectors = kTop - 1023; },
         "size field"},
        {"size one sector past the member's end", raid5, 1,
         [](test::MdFixture& f) { f.usedSectors += 301; }, "size field"},
        {"size 0", raid5, 1, [](test::MdFixture& f) { f.usedSectors = 0; }, "size field is 0"},
        {"data_offset 2^55 + 4096", raid5, 1,
         [](test::MdFixture& f) { f.dataOffset = (std::uint64_t{1} << 55) + 4096; },
         "data_offset field"},
        {"data_offset 2^64 - 1", raid5, 1, [&](test::MdFixture& f) { f.dataOffset = kTop; },
         "data_offset field"},
        {"data_size 2^64 - 8", raid5, 1, [&](test::MdFixture& f) { f.dataSize = kTop - 7; },
         "data_size field"},
        {"RAID 0 data_size past the member's end", raid0, 1,
         [](test::MdFixture& f) { f.dataSize += 400; }, "data_size field"},
        {"a chunk larger than the used size", raid5, 1,
         [](test::MdFixture& f) { f.chunkSectors = 1024; }, "larger than its size field"},
        {"a RAID 5 chunk not a power of two", raid5, 1,
         [](test::MdFixture& f) { f.chunkSectors = 24; }, "power of two"},
        {"a chunk of 2^31 sectors", raid5, 1,
         [](test::MdFixture& f) { f.chunkSectors = 0x80000000u; }, "chunk field"},
        {"chunk 0", raid5, 1, [](test::MdFixture& f) { f.chunkSectors = 0; }, "chunk field is 0"},
        {"raid_disks 0", raid5, 1, [](test::MdFixture& f) { f.raidDisks = 0; }, "raid_disks field"},
        {"raid_disks 33", raid5, 1, [](test::MdFixture& f) { f.raidDisks = 33; },
         "raid_disks field"},
        {"0.90 size of 2^32 - 1 KiB", raid5At0, 0,
         [](test::MdFixture& f) { f.usedSectors = 0x1fffffffeull; }, "size field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MdArrayFixture fixture(c.kind, c.major, c.major == 0 ? 90 : 2, 5);
        // Every member is changed, so the refusal does not depend on which member is read first.
        for (int slot = 0; slot < c.kind.memberCount; ++slot) {
            c.change(fixture.Fixture(slot));
        }
        fixture.Write();
        const cli::MdArray md = fixture.Assemble(fixture.Shuffled());
        EXPECT_NE(md.error.find(c.field), std::string::npos) << md.error;
        EXPECT_GE(NamedSlot(md.error, fixture.Array().MemberPaths()), 0) << md.error;
        // The refusal must be exactly one line, naming at least one member.
        EXPECT_EQ(md.error.find('\n'), std::string::npos) << md.error;
    }
}

TEST(MdAssembly, MembersWrittenTogetherThatDisagreeAreRefusedWhateverTheirOrder) {
    // One event count, one set UUID, and one member whose superblock gives another geometry:
    // no geometry is taken from whichever member comes first; both members and the field
    // are named.
    const StripeGeometry kind = Kind(ArrayLevel::Raid5, ParityLayout::LeftSymmetric, 4, 16, 2048);
    struct Case {
        std::string field;
        std::function<void(test::MdFixture&)> change;
    };
    // Only member 2 changes, in one field: its size one 16-sector chunk short, chunk 8, level 6,
    // layout 0, or five raid disks.
    const Case cases[] = {
        {"size", [](test::MdFixture& f) { f.usedSectors -= 16; }},
        {"chunk", [](test::MdFixture& f) { f.chunkSectors = 8; }},
        {"level", [](test::MdFixture& f) { f.level = 6; }},
        {"layout", [](test::MdFixture& f) { f.layout = 0; }},
        {"raid_disks", [](test::MdFixture& f) { f.raidDisks = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        MdArrayFixture fixture(kind, 1, 2, 5);
        c.change(fixture.Fixture(2));
        fixture.Write();
        const std::vector<std::string> paths = fixture.Array().MemberPaths();
        std::vector<std::string> backwards = paths;
        std::reverse(backwards.begin(), backwards.end());
        // Given forwards and backwards, member 2 comes both after and before its peers, so the
        // refusal cannot hinge on which member supplied the geometry.
        for (const std::vector<std::string>& given : {paths, backwards}) {
            const cli::MdArray md = fixture.Assemble(given);
            EXPECT_NE(md.error.find("disagree on the md array's " + c.field), std::string::npos)
                << md.error;
            // Member 2's path must be named in either order.
            EXPECT_NE(md.error.find("(" + paths[2] + ")"), std::string::npos) << md.error;
            EXPECT_EQ(md.error.find('\n'), std::string::npos) << md.error;
        }
    }
    { // A stale member may have known another geometry: it is left out, not refused.
        MdArrayFixture fixture(kind, 1, 2, 5);
        // Chunk 8 on a member whose event count of 90 is behind the others: it is stale, so its
        // geometry is not compared.
        fixture.Fixture(2).chunkSectors = 8;
        fixture.Fixture(2).events = 90;
        fixture.Write();
        const cli::MdArray md = fixture.Assemble(fixture.Array().MemberPaths());
        EXPECT_EQ(md.error, "");
        // The geometry comes from the current members: 16-sector chunks.
        EXPECT_EQ(md.geometry.blockSectors, 16u);
        EXPECT_EQ(md.slotPaths[2], "");
    }
}

} // namespace
} // namespace orvane
