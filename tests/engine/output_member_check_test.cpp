/*
 * Tests CheckOutputIsNotMember, which returns an empty string when the output path may be written
 * and otherwise a reason naming the member it collides with. The first test shows that a member is
 * recognised under any other name for the same file: a "./" path, a symbolic link or a hard link.
 * Files that do not exist yet, and files that are merely alike, pass. The root-only tests attach
 * loop devices, and show that a device and its backing file count as one. They also show that a
 * partition collides with its whole disk but not with a sibling partition.
 */
#include "LoopDevice.h"
#include "MbrImage.h"
#include "TempFolder.h"
#include "orvane/output/OutputMemberCheck.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::TempFolder;

// Fills the file with 'm' bytes so that it has a real size on disk.
void MakeFile(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'm');
}

TEST(OutputMemberCheck, RefusesTheSameFileUnderAnyName) {
    TempFolder folder;
    MakeFile(folder.File("m1.img"), 4096);
    MakeFile(folder.File("m2.img"), 4096);
    MakeFile(folder.File("other.img"), 4096);
    std::filesystem::create_symlink(folder.File("m2.img"), folder.File("link.img"));
    std::filesystem::create_hard_link(folder.File("m2.img"), folder.File("hard.img"));
    // The empty entry still takes a place in the list, so "m2.img" is counted as member 3.
    const std::vector<std::string> members = {folder.File("m1.img"), "", folder.File("m2.img")};

    struct Case {
        std::string output;
        bool refused;
    };
    // "other.img" has the same size and content as the members yet passes, so identity is not
    // judged by bytes. "new.img" passes without existing.
    const Case cases[] = {
        {folder.File("m1.img"), true},     {folder.Path() + "/./m2.img", true},
        {folder.File("link.img"), true},   {folder.File("hard.img"), true},
        {folder.File("other.img"), false}, {folder.File("new.img"), false}, // does not exist yet
    };
    for (const Case& c : cases) {
        const std::string reason = CheckOutputIsNotMember(c.output, members);
        EXPECT_EQ(!reason.empty(), c.refused) << c.output << ": " << reason;
    }
    // Run through the symbolic link, the reason must number the member from 1 including the empty
    // slot, and name the member's own path, not the link.
    const std::string reason = CheckOutputIsNotMember(folder.File("link.img"), members);
    EXPECT_NE(reason.find("it is member 3 (" + folder.File("m2.img") + ") itself"),
              std::string::npos)
        << reason;
}

TEST(OutputMemberCheck, SeesThroughLoopDevicesAndPartitions) {
    // Attaching loop devices needs root, so these tests are skipped for any other user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "attaching loop devices needs root";
    }
    TempFolder folder;
    const std::string member = folder.File("member.img");
    const std::string output = folder.File("output.img");
    MakeFile(member, 1 << 20);
    MakeFile(output, 1 << 20);
    const test::LoopDevice memberLoop(member);
    const test::LoopDevice outputLoop(output);
    // An empty device path means the attach failed. The test is then skipped with both errors
    // rather than failed.
    if (memberLoop.Path().empty() || outputLoop.Path().empty()) {
        GTEST_SKIP() << "no loop device: " << memberLoop.Error() << outputLoop.Error();
    }
    // The output is a loop device backed by a member file.
    std::string reason = CheckOutputIsNotMember(memberLoop.Path(), {member});
    // The reason must say the output is a loop device whose backing file is the member.
    EXPECT_NE(reason.find("a loop device backed by " + member), std::string::npos) << reason;
    // A member is a loop device backed by the output file.
    EXPECT_FALSE(CheckOutputIsNotMember(output, {member, outputLoop.Path()}).empty());
    // Unrelated loop devices and files pass.
    EXPECT_EQ(CheckOutputIsNotMember(outputLoop.Path(), {member}), "");
    // Neither loop device is backed by the other's file, so both directions pass.
    EXPECT_EQ(CheckOutputIsNotMember(output, {memberLoop.Path()}), "");
}

TEST(OutputMemberCheck, APartitionOverlapsItsDiskButNotItsSiblings) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "attaching loop devices needs root";
    }
    TempFolder folder;
    const std::string disk = folder.File("disk.img");
    MakeFile(disk, 8 << 20);
    // Two partitions of 4096 sectors, starting at sectors 2048 and 8192. The first ends at 6143,
    // well before the second starts.
    test::WriteMbr(disk, {{2048, 4096}, {8192, 4096}});
    test::LoopDevice loop(disk, /*withPartitions=*/true);
    if (loop.Path().empty()) {
        GTEST_SKIP() << loop.Error();
    }
    const std::string first = loop.Partition(1, 2048, 4096, folder.Path());
    const std::string second = loop.Partition(2, 8192, 4096, folder.Path());
    ASSERT_FALSE(first.empty() || second.empty()) << loop.Error();
    // A partition taken as output collides with the whole disk, and the reason names its partition
    // number.
    std::string reason = CheckOutputIsNotMember(first, {loop.Path()});
    EXPECT_NE(reason.find("partition 1 of " + loop.Path()), std::string::npos) << reason;
    // The collision holds in the other direction too: the whole disk as output, one of its
    // partitions as member.
    EXPECT_FALSE(CheckOutputIsNotMember(loop.Path(), {second}).empty());
    EXPECT_FALSE(CheckOutputIsNotMember(second, {disk}).empty()) << "through the backing file";
    // The partitions do not overlap, so siblings pass.
    EXPECT_EQ(CheckOutputIsNotMember(first, {second}), "");
}

} // namespace
} // namespace orvane
