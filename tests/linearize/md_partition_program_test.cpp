// raid-linearize --from-md over whole disks whose md arrays live in partitions, as a child
// process: the image is the array's volume, not the disks read from sector 0; disks holding
// several arrays stop with exit status 1 and the list until --md-array picks one.

#include "LinearizeRun.h"
#include "MdDisks.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Formats the 16 bytes as lowercase hex in four groups of eight digits split by colons, the form
// the test expects in the program's list and passes back to --md-array.
std::string Uuid(const std::array<std::uint8_t, 16>& uuid) {
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        // A colon goes before bytes 4, 8 and 12 only, so there are three colons and 35 characters
        // in all.
        if (i > 0 && i % 4 == 0) {
            text += ':';
        }
        // Three chars hold the two hex digits plus the terminating NUL that snprintf writes.
        std::snprintf(hex, sizeof hex, "%02x", uuid[i]);
        text += hex;
    }
    return text;
}

TEST(MdPartitionProgram, ZeroNinetyInTheLastPartitionsGivesTheVolume) {
    TempFolder folder;
    const MdDiskSet set = RaidFiveInLastPartitions(folder, DiskTable::Mbr, 0);
    const std::string out = folder.File("d.img");
    // The disks are given out of the set's order, and the output must still equal the array's
    // volume, not the disks read from sector 0.
    const ProcessResult result =
        RunLinearize({"--from-md", "-o", out, set.disks[2], set.disks[0], set.disks[1]});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(Contains(result.standardError, "in partition 1 of each member"))
        << result.standardError;
    EXPECT_TRUE(SameBytes(ReadWholeFile(out), set.volume));
}

TEST(MdPartitionProgram, SeveralArraysAreListedUntilOnePicked) {
    TempFolder folder;
    const NasDisks nas = NasDiskSet(folder);
    const std::string out = folder.File("d.img");
    // Without --md-array, two arrays on the same disks are a question for the user: exit status 1,
    // each array listed, and no output file created.
    const ProcessResult listed =
        RunLinearize({"--from-md", "-o", out, nas.disks[1], nas.disks[0], nas.disks[2]});
    EXPECT_EQ(listed.exitStatus, 1) << listed.standardError;
    EXPECT_TRUE(Contains(listed.standardError,
                         "raid-linearize: md array " + Uuid(nas.mirrorUuid) + ": md 0.90 RAID 1"))
        << listed.standardError;
    EXPECT_TRUE(Contains(listed.standardError,
                         "raid-linearize: md array " + Uuid(nas.dataUuid) + ": md 1.2 RAID 5"))
        << listed.standardError;
    EXPECT_TRUE(Contains(listed.standardError, "give --md-array UUID")) << listed.standardError;
    EXPECT_FALSE(std::filesystem::exists(out));

    // The volume is held by pointer, so building the initializer list copies no byte vectors.
    struct Pick {
        std::array<std::uint8_t, 16> uuid;
        const std::vector<std::byte>* volume;
    };
    for (const Pick& pick :
         {Pick{nas.mirrorUuid, &nas.mirrorVolume}, Pick{nas.dataUuid, &nas.dataVolume}}) {
        SCOPED_TRACE(Uuid(pick.uuid));
        // Both picks write to the same out path, so each run must replace what the one before
        // wrote.
        const ProcessResult result = RunLinearize({"--from-md", "--md-array", Uuid(pick.uuid), "-o",
                                                   out, nas.disks[1], nas.disks[0], nas.disks[2]});
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_TRUE(SameBytes(ReadWholeFile(out), *pick.volume));
    }
    // Naming an array without --from-md is refused with exit status 1.
    const ProcessResult withoutFromMd =
        RunLinearize({"--md-array", Uuid(nas.dataUuid), "-o", out, nas.disks[0], nas.disks[1]});
    EXPECT_EQ(withoutFromMd.exitStatus, 1);
    EXPECT_TRUE(Contains(withoutFromMd.standardError, "give --from-md too"))
        << withoutFromMd.standardError;
}

} // namespace
} // namespace orvane::test
