// The md assembly reads the members the program opened and measured, not their names again:
// a FIFO put at a member's name afterwards neither holds the program nor is read; a member
// given to it by name is opened without waiting.

#include "EndsWithin.h"
#include "MdSuperblockWriter.h"
#include "TempFolder.h"
#include "orvane/cli/MdAssembly.h"
#include "orvane/cli/MemberSize.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::EndsWithin;
using test::TempFolder;

constexpr std::uint64_t kMemberSectors = 8192;

// Two members of an md RAID 1 (superblock 1.2, data from sector 2048).
std::vector<std::string> MirrorMembers(const TempFolder& folder) {
    std::vector<std::string> paths;
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        paths.push_back(folder.File("m" + std::to_string(slot) + ".img"));
        test::WriteWholeFile(paths.back(), std::vector<std::byte>(kMemberSectors * 512));
        test::MdFixture f;
        f.uuid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        f.level = 1;
        f.layout = 0;
        f.raidDisks = 2;
        f.dataOffset = 2048;
        f.dataSize = kMemberSectors - 2048;
        f.usedSectors = kMemberSectors - 2048;
        f.devNumber = slot;
        f.roles = {0, 1};
        test::WriteMdSuperblock(paths.back(), f);
    }
    return paths;
}

TEST(MemberOpening, TheMdAssemblyReadsTheMembersAsOpenedNotTheirNames) {
    TempFolder folder;
    const std::vector<std::string> paths = MirrorMembers(folder);
    const cli::MemberSizes sizes = cli::MeasureMembers(paths, true);
    ASSERT_EQ(sizes.refusal, "");
    const std::vector<std::uint64_t> measured(sizes.sectors.begin(), sizes.sectors.end());
    ASSERT_EQ(cli::AssembleMd(paths, measured, sizes.Descriptors()).error, "");

    // Every member's name now leads to a FIFO no one writes.
    for (const std::string& path : paths) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    EXPECT_TRUE(EndsWithin(10, [&] {
        const cli::MdArray md = cli::AssembleMd(paths, measured, sizes.Descriptors());
        return md.error.empty() && md.slotPaths == paths;
    })) << "the members were opened again by name";
    EXPECT_TRUE(EndsWithin(10, [&] {
        const std::string error = cli::AssembleMd(paths, measured).error;
        return error.find("a pipe (FIFO)") != std::string::npos;
    })) << "a FIFO given by name was waited on or read";
}

} // namespace
} // namespace orvane
