// md arrays in partitions of whole disks given as members: a superblock at a partition's end
// that lies where a whole disk's would is the partition's when its fields fit it (the disk's
// sector 0 holds the table, not data); disks holding several arrays are listed until one is
// picked; a superblock that cannot be read is a read failure, not "no superblock".

#include "ByteCompare.h"
#include "FaultyMember.h"
#include "MdDisks.h"
#include "RecordingSinks.h"
#include "orvane/assemble/StripeWalker.h"
#include "orvane/cli/ArrayOptions.h"
#include "orvane/cli/MdAssembly.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane {
namespace {

// Looks up the option spec named "md-array" among the shared array options; it throws rather than
// returning nothing, so a test that needs the spec fails outright if it is gone.
const cli::OptionSpec& MdArraySpec() {
    for (const cli::OptionSpec& spec : cli::ArrayOptionSpecs()) {
        if (spec.name == "md-array") {
            return spec;
        }
    }
    throw std::logic_error("no --md-array");
}

using test::DiskTable;

// Each member's size in whole sectors, in the order of the paths, as AssembleMd takes them:
// file_size divided by kSectorBytes, truncated, so a file of 2860 × 512 bytes gives 2860.
std::vector<std::uint64_t> Sizes(const std::vector<std::string>& paths) {
    std::vector<std::uint64_t> sizes;
    for (const std::string& path : paths) {
        sizes.push_back(std::filesystem::file_size(path) / kSectorBytes);
    }
    return sizes;
}

// With no pick, every array the members hold is a candidate, which is how the several-arrays test
// reaches the listing.
cli::MdArray Assemble(const std::vector<std::string>& paths,
                      const std::optional<std::array<std::uint8_t, 16>>& pick = std::nullopt) {
    return cli::AssembleMd(paths, Sizes(paths), {}, pick);
}

// The walk over an assembled array.
std::vector<std::byte> Walk(const cli::MdArray& md) {
    // Slot i of the job reads md.slotPaths[i]; an empty path puts kBlankMember in the slot instead
    // of its index. The walk must complete with no sectors lost, so a byte mismatch in the callers
    // points at the assembled geometry, not at a read.
    ArrangementJob job;
    job.memberCount = static_cast<std::uint16_t>(md.geometry.memberCount);
    for (std::size_t slot = 0; slot < md.slotPaths.size(); ++slot) {
        job.members[slot] =
            md.slotPaths[slot].empty() ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = md.slotPaths[slot];
    }
    job.geometry = md.geometry;
    test::MemorySink sink;
    test::RecordingProgress progress;
    const WalkReport report = WalkStripes(job, sink, progress);
    EXPECT_EQ(report.end, WalkEnd::Completed) << report.error;
    EXPECT_EQ(report.sectorsLost, 0u);
    return std::move(sink.bytes);
}

// Each note ends in a newline, so the joined text can be searched with find and printed whole when
// an expectation fails.
std::string AllNotes(const cli::MdArray& md) {
    std::string text;
    for (const std::string& note : md.notes) {
        text += note + "\n";
    }
    return text;
}

TEST(MdPartitions, AnArrayInTheLastPartitionsIsReadFromThePartitionsNotFromSectorZero) {
    struct Case {
        const char* name;
        DiskTable table;
        int major;
    };
    const Case cases[] = {{"MBR, md 0.90", DiskTable::Mbr, 0},
                          {"GPT, md 0.90", DiskTable::Gpt, 0},
                          {"MBR, md 1.0", DiskTable::Mbr, 1},
                          {"GPT, md 1.0", DiskTable::Gpt, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const test::MdDiskSet set = test::RaidFiveInLastPartitions(folder, c.table, c.major);
        // For md 0.90 the superblock sits 128 sectors below the size rounded down to a multiple of
        // 128. With a partition from 2048 to 4907 (2860 sectors) on a 4908-sector disk: whole =
        // 4864 − 128 = 4736, own = 2048 + 2816 − 128 = 4736. The assert holds the fixture to that
        // overlap, on which the test depends.
        if (c.major == 0) {
            // The fault's premise: the partition's superblock lies where a whole disk's would.
            const std::uint64_t whole = (set.diskSectors & ~std::uint64_t{127}) - 128;
            const std::uint64_t own =
                set.partitionStart + (set.partitionSectors & ~std::uint64_t{127}) - 128;
            ASSERT_EQ(whole, own);
        }
        // Given out of slot order, so the equality below shows that slots come from the
        // superblocks and not from the order of the arguments.
        const std::vector<std::string> given = {set.disks[2], set.disks[0], set.disks[1]};
        const cli::MdArray md = Assemble(given);
        ASSERT_EQ(md.error, "");
        EXPECT_EQ(md.slotPaths, set.disks);
        for (int slot = 0; slot < 3; ++slot) {
            // Every slot's data starts at the partition's start, not at sector 0, where the
            // partition table lies.
            EXPECT_EQ(md.geometry.members[slot].dataStart, set.partitionStart) << slot;
        }
        EXPECT_EQ(md.geometry.imageSectors, set.volume.size() / kSectorBytes);
        const std::string notes = AllNotes(md);
        EXPECT_NE(notes.find("in partition 1 of each member"), std::string::npos) << notes;
        EXPECT_EQ(notes.find("as a whole"), std::string::npos) << notes;
        EXPECT_TRUE(test::SameBytes(Walk(md), set.volume));
    }
}

TEST(MdPartitions, AWholeDiskReadingThePartitionTableContradictsIsSaid) {
    // The size field fits the disk but not the partition that ends where it does: read for
    // the whole disk, as the fields say, and never silently.
    test::TempFolder folder;
    // The expected note gives the size field as 2760 sectors and partition 1 as sectors 2048 to
    // 4907, that is 2860 sectors.
    const test::MdDiskSet set = test::RaidFiveInLastPartitions(folder, DiskTable::Mbr, 0, 200);
    const cli::MdArray md = Assemble(set.disks);
    ASSERT_EQ(md.error, "");
    // Data start 0: the member is read as a whole disk, as its fields say, and the note below says
    // so.
    EXPECT_EQ(md.geometry.members[0].dataStart, 0u);
    const std::string notes = AllNotes(md);
    EXPECT_NE(notes.find("read as written for the member as a whole, whose size field (2760 "
                         "sectors) does not fit partition 1"),
              std::string::npos)
        << notes;
    EXPECT_NE(notes.find("names partition 1 (sectors 2048 to 4907) over it"), std::string::npos)
        << notes;
}

TEST(MdPartitions, DisksHoldingSeveralArraysAreListedUntilOneIsPicked) {
    test::TempFolder folder;
    const test::NasDisks nas = test::NasDiskSet(folder);
    const std::vector<std::string> given = {nas.disks[1], nas.disks[2], nas.disks[0]};
    // Without a pick, assembly stops with pickNeeded set and an error that counts the arrays and
    // names the option for choosing one.
    const cli::MdArray unpicked = Assemble(given);
    EXPECT_TRUE(unpicked.pickNeeded);
    EXPECT_NE(unpicked.error.find("the members hold 2 md arrays"), std::string::npos)
        << unpicked.error;
    EXPECT_NE(unpicked.error.find("--md-array"), std::string::npos) << unpicked.error;
    ASSERT_EQ(unpicked.arraysFound.size(), 2u);
    // "member N" counts from 1 in the order given, so nas.disks[1], given first, is member 1, and
    // nas.disks[0], given third, is member 3. "slot N" also counts from 1: nas.disks[0] is slot 1
    // of the data array, matching slotPaths[0] below.
    EXPECT_NE(unpicked.arraysFound[0].find("5e010203:04050607:08090a0b:0c0d0e0f: md 0.90 RAID 1 "
                                           "of 3 members; here member 1 (" +
                                           nas.disks[1] + ") partition 1 as slot 2"),
              std::string::npos)
        << unpicked.arraysFound[0];
    EXPECT_NE(unpicked.arraysFound[1].find("da7a0203:04050607:08090a0b:0c0d0e0f: md 1.2 RAID 5"),
              std::string::npos)
        << unpicked.arraysFound[1];
    EXPECT_NE(unpicked.arraysFound[1].find("member 3 (" + nas.disks[0] + ") partition 2 as slot 1"),
              std::string::npos)
        << unpicked.arraysFound[1];

    const cli::MdArray mirror = Assemble(given, nas.mirrorUuid);
    ASSERT_EQ(mirror.error, "");
    EXPECT_EQ(mirror.geometry.level, ArrayLevel::Raid1);
    EXPECT_EQ(mirror.geometry.members[0].dataStart, 2048u);
    EXPECT_TRUE(test::SameBytes(Walk(mirror), nas.mirrorVolume));

    const cli::MdArray data = Assemble(given, nas.dataUuid);
    ASSERT_EQ(data.error, "");
    EXPECT_EQ(data.slotPaths, nas.disks);
    // Only member 2's data start is checked. It lies 64 sectors past sector 4096.
    EXPECT_EQ(data.geometry.members[2].dataStart, 4096u + 64);
    EXPECT_TRUE(test::SameBytes(Walk(data), nas.dataVolume));

    // An array none of them holds, and a member without the one picked.
    std::array<std::uint8_t, 16> other = nas.dataUuid;
    other[15] ^= 1;
    const cli::MdArray absent = Assemble(given, other);
    EXPECT_TRUE(absent.pickNeeded);
    EXPECT_NE(absent.error.find("no member holds the md array"), std::string::npos) << absent.error;
    EXPECT_EQ(absent.arraysFound.size(), 2u);
    // A disk from another set, given third, is named as member 3. The array is named by the first
    // group of its UUID.
    const test::MdDiskSet set = test::RaidFiveInLastPartitions(folder, DiskTable::Mbr, 0);
    const cli::MdArray foreign = Assemble({nas.disks[0], nas.disks[1], set.disks[0]}, nas.dataUuid);
    EXPECT_NE(foreign.error.find("member 3 (" + set.disks[0] +
                                 ") carries no md superblock of the array da7a0203"),
              std::string::npos)
        << foreign.error;
}

TEST(MdPartitions, TheArrayOptionTakesAUuidWithFromMdOnly) {
    struct Case {
        bool fromMd;
        std::string value;
        std::string says; // empty: taken
    };
    // The two accepted spellings, colon groups in lower case and dash groups in upper case, give
    // the same 16 bytes. Thirty or thirty-four digits, or a word that is not hex, are refused
    // alike.
    const Case cases[] = {
        {true, "da7a0203:04050607:08090a0b:0c0d0e0f", ""},
        {true, "DA7A0203-0405-0607-0809-0A0B0C0D0E0F", ""},
        {true, "da7a0203:04050607:08090a0b:0c0d0e", "32 hex digits"},
        {true, "da7a0203:04050607:08090a0b:0c0d0e0f00", "32 hex digits"},
        {true, "data", "32 hex digits"},
        {false, "da7a0203:04050607:08090a0b:0c0d0e0f", "give --from-md too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        cli::ArrayOptions options;
        options.fromMd = c.fromMd;
        // The value is set as the command line would set it, then checked against two member
        // names, which is where the need for --from-md shows.
        cli::SetArrayOption(options, {&MdArraySpec(), "--md-array", c.value});
        const std::string error = cli::ResolveArrayOptions(options, {"a", "b"});
        if (c.says.empty()) {
            EXPECT_EQ(error, "");
            ASSERT_TRUE(options.mdArrayUuid.has_value());
            // The first and last bytes show the digits are read in order: 0xda from "da7a…", 0x0f
            // from "…0e0f".
            EXPECT_EQ((*options.mdArrayUuid)[0], 0xda);
            EXPECT_EQ((*options.mdArrayUuid)[15], 0x0f);
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    EXPECT_NE(cli::ArrayOptionsHelp().find("--md-array UUID"), std::string::npos);
}

TEST(MdPartitions, ASuperblockThatCannotBeReadIsAReadFailure) {
    // A non-empty reason means the faulty member cannot be set up here, and the test is skipped
    // with that reason.
    if (const std::string why = test::FaultyMember::Unavailable(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    test::TempFolder folder;
    const test::MdDiskSet set = test::RaidFiveInLastPartitions(folder, DiskTable::Mbr, 0);
    // The whole-disk md 0.90 superblock sector, the same formula as in the first test. The first
    // test shows it is also where the partition's superblock lies.
    const std::uint64_t place = (set.diskSectors & ~std::uint64_t{127}) - 128;
    std::filesystem::create_directory(folder.File("mnt"));
    // The failing spot, place + 2, lies inside the superblock read. The expected message names the
    // sector where that read starts, place.
    test::FaultyMember faulty(set.disks[1], {{place + 2, 1}}, folder.File("mnt"));
    ASSERT_TRUE(faulty.Ready());
    // The faulty copy is given second, hence "member 2" in the message.
    const cli::MdArray md = Assemble({set.disks[0], faulty.Path(), set.disks[2]});
    EXPECT_NE(md.error.find("cannot read member 2 (" + faulty.Path() + ") at sector " +
                            std::to_string(place) + ": Input/output error"),
              std::string::npos)
        << md.error;
    // A read error must not be reported as a missing superblock.
    EXPECT_EQ(md.error.find("carries no md superblock"), std::string::npos) << md.error;
}

TEST(MdPartitions, AZeroNinetyChunkOfNoWholeSectorsIsRefusedNamingTheField) {
    // md 0.90 keeps the chunk in bytes: 32 KiB and a half sector is refused, not rounded.
    test::TempFolder folder;
    std::vector<std::string> paths;
    for (int slot = 0; slot < 3; ++slot) {
        test::MdFixture f = test::MdMemberFixture(0, 90, {0x0c}, 5, 64, 3, slot, 2560, 0, 0);
        // 64 × 512 + 256 = 33024 bytes, 64.5 sectors, which is the figure the error must quote.
        f.chunkBytes090 = 64 * 512 + 256;
        paths.push_back(folder.File("m" + std::to_string(slot)));
        test::WriteWholeFile(paths.back(), std::vector<std::byte>(2860 * kSectorBytes));
        test::WriteMdSuperblock(paths.back(), f);
    }
    const cli::MdArray md = Assemble(paths);
    EXPECT_NE(md.error.find("its md superblock's chunk field (33024 bytes) is not a whole number "
                            "of 512-byte sectors"),
              std::string::npos)
        << md.error;
    // All three members carry the same field, and the error is expected to name the first one
    // given.
    EXPECT_NE(md.error.find("member 1 (" + paths[0] + ")"), std::string::npos) << md.error;
}

} // namespace
} // namespace orvane
