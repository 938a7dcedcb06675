#include "LoopDevice.h"
#include "TempFolder.h"
#include "engine/OutputMemberCheck.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::TempFolder;

void MakeFile(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(bytes, 'm');
}

// A DOS partition table with the given (first sector, sector count) entries, type Linux.
void WriteMbr(const std::string& path,
              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& parts) {
    std::fstream disk(path, std::ios::binary | std::ios::in | std::ios::out);
    char sector[512] = {};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        char* entry = sector + 0x1BE + 16 * i;
        entry[4] = char(0x83);
        for (int b = 0; b < 4; ++b) {
            entry[8 + b] = char((parts[i].first >> (8 * b)) & 0xFF);
            entry[12 + b] = char((parts[i].second >> (8 * b)) & 0xFF);
        }
    }
    sector[510] = char(0x55);
    sector[511] = char(0xAA);
    disk.write(sector, sizeof sector);
}

bool WaitForPath(const std::string& path) {
    for (int i = 0; i < 100; ++i) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

TEST(OutputMemberCheck, RefusesTheSameFileUnderAnyName) {
    TempFolder folder;
    MakeFile(folder.File("m1.img"), 4096);
    MakeFile(folder.File("m2.img"), 4096);
    MakeFile(folder.File("other.img"), 4096);
    std::filesystem::create_symlink(folder.File("m2.img"), folder.File("link.img"));
    std::filesystem::create_hard_link(folder.File("m2.img"), folder.File("hard.img"));
    const std::vector<std::string> members = {folder.File("m1.img"), "", folder.File("m2.img")};

    struct Case {
        std::string output;
        bool refused;
    };
    const Case cases[] = {
        {folder.File("m1.img"), true},     {folder.Path() + "/./m2.img", true},
        {folder.File("link.img"), true},   {folder.File("hard.img"), true},
        {folder.File("other.img"), false}, {folder.File("new.img"), false}, // does not exist yet
    };
    for (const Case& c : cases) {
        const std::string reason = CheckOutputIsNotMember(c.output, members);
        EXPECT_EQ(!reason.empty(), c.refused) << c.output << ": " << reason;
    }
    const std::string reason = CheckOutputIsNotMember(folder.File("link.img"), members);
    EXPECT_NE(reason.find("member 3 (" + folder.File("m2.img") + ")"), std::string::npos) << reason;
}

TEST(OutputMemberCheck, SeesThroughLoopDevicesAndPartitions) {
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
    if (memberLoop.Path().empty() || outputLoop.Path().empty()) {
        GTEST_SKIP() << "no loop device: " << memberLoop.Error() << outputLoop.Error();
    }
    // The output is a loop device backed by a member file.
    std::string reason = CheckOutputIsNotMember(memberLoop.Path(), {member});
    EXPECT_NE(reason.find("a loop device backed by " + member), std::string::npos) << reason;
    // A member is a loop device backed by the output file.
    EXPECT_FALSE(CheckOutputIsNotMember(output, {member, outputLoop.Path()}).empty());
    // Unrelated loop devices and files pass.
    EXPECT_EQ(CheckOutputIsNotMember(outputLoop.Path(), {member}), "");
    EXPECT_EQ(CheckOutputIsNotMember(output, {memberLoop.Path()}), "");
}

TEST(OutputMemberCheck, APartitionOverlapsItsDiskButNotItsSiblings) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "attaching loop devices needs root";
    }
    TempFolder folder;
    const std::string disk = folder.File("disk.img");
    MakeFile(disk, 8 << 20);
    WriteMbr(disk, {{2048, 4096}, {8192, 4096}});
    const test::LoopDevice loop(disk, /*withPartitions=*/true);
    if (loop.Path().empty()) {
        GTEST_SKIP() << loop.Error();
    }
    const std::string first = loop.Path() + "p1";
    const std::string second = loop.Path() + "p2";
    if (!WaitForPath(first) || !WaitForPath(second)) {
        GTEST_SKIP() << "the kernel made no partition devices for " << loop.Path();
    }
    std::string reason = CheckOutputIsNotMember(first, {loop.Path()});
    EXPECT_NE(reason.find("partition 1 of " + loop.Path()), std::string::npos) << reason;
    EXPECT_FALSE(CheckOutputIsNotMember(loop.Path(), {second}).empty());
    EXPECT_FALSE(CheckOutputIsNotMember(second, {disk}).empty()) << "through the backing file";
    EXPECT_EQ(CheckOutputIsNotMember(first, {second}), "");
}

} // namespace
} // namespace orvane
