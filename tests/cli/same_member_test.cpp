// One disk or file given as two members is refused by the member check every program shares,
// whatever names it is given by: it would be read as two members and its data taken for the
// other's.

#include "LoopDevice.h"
#include "TempFolder.h"
#include "orvane/cli/MemberSize.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::cli {
namespace {

void WriteFile(const std::string& path, char fill, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

TEST(SameMember, OneFileUnderTwoNamesIsRefusedNamingBoth) {
    test::TempFolder folder;
    const std::string a = folder.File("a.img");
    const std::string b = folder.File("b.img");
    WriteFile(a, 'a', 1 << 20);
    WriteFile(b, 'a', 1 << 20); // the same bytes, another file: a member of its own
    ASSERT_EQ(::link(a.c_str(), folder.File("hard.img").c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), folder.File("soft.img").c_str()), 0);

    struct Case {
        std::string name;
        std::vector<std::string> members;
        bool refused;
    };
    std::vector<Case> cases = {
        {"two files alike", {a, b}, false},
        {"the same name", {a, b, a}, true},
        {"a hard link", {folder.File("hard.img"), b, a}, true},
        {"a symbolic link", {a, folder.File("soft.img")}, true},
        {"an absent slot between", {a, "", b}, false},
    };
    std::unique_ptr<test::LoopDevice> loop;
    if (::geteuid() == 0) {
        loop = std::make_unique<test::LoopDevice>(a);
        if (!loop->Path().empty())
            cases.push_back({"a loop device over it", {b, loop->Path(), a}, true});
    }
    for (const Case& c : cases) {
        const MemberSizes sizes = MeasureMembers(c.members);
        EXPECT_EQ(!sizes.refusal.empty(), c.refused) << c.name << ": " << sizes.refusal;
        EXPECT_EQ(sizes.givenTwice, c.refused) << c.name;
        if (c.refused) {
            EXPECT_NE(sizes.refusal.find("are the same disk or file"), std::string::npos)
                << sizes.refusal;
            EXPECT_EQ(sizes.refusal.find('\n'), std::string::npos) << sizes.refusal;
        }
    }
}

// A partition and the disk that holds it overlap: the partition's sectors are the disk's.
TEST(SameMember, APartitionAndItsDiskAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "loop devices need root";
    test::TempFolder folder;
    const std::string disk = folder.File("disk.img");
    WriteFile(disk, '\0', 8 << 20);
    test::LoopDevice loop(disk, true);
    ASSERT_FALSE(loop.Path().empty()) << loop.Error();
    const std::string partition = loop.Partition(1, 2048, 4096, folder.Path());
    if (partition.empty())
        GTEST_SKIP() << "no partition device: " << loop.Error();
    const MemberSizes sizes = MeasureMembers({partition, loop.Path()});
    EXPECT_TRUE(sizes.givenTwice) << sizes.refusal;
}

} // namespace
} // namespace orvane::cli
