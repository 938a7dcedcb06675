// --leave-out: a member that holds old data (a stale member, back in the set after it dropped
// out) is read as absent and its blocks rebuilt from the others, with the geometry from the
// options or from md superblocks that do not name it.

#include "LinearizeRun.h"
#include "MdSuperblockWriter.h"
#include "StripedArray.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::Contains;
using test::ProcessResult;
using test::RunLinearize;

TEST(LinearizeLeaveOut, AStaleMemberIsReadAsAbsentAndRebuilt) {
    for (const bool fromMd : {false, true}) {
        SCOPED_TRACE(fromMd ? "from md superblocks" : "from the options");
        test::TempFolder folder;
        const test::StripeGeometry geometry{1, ParityLayout::LeftSymmetric, 4, 16, 2048};
        const auto image = test::PatternBytes(12 * 3 * 16 * kSectorBytes, 5);
        const test::StripedArray array(folder, geometry, image);
        const auto& m = array.MemberPaths();
        if (fromMd) {
            for (int slot = 0; slot < 4; ++slot) {
                test::MdFixture f;
                f.level = 5;
                f.layout = 2;
                f.chunkSectors = 16;
                f.raidDisks = 4;
                f.dataOffset = 2048;
                f.usedSectors = 12 * 16;
                f.dataSize = 12 * 16;
                f.events = 41; // the superblocks do not tell the stale member
                f.devNumber = static_cast<std::uint32_t>(slot);
                f.roles = {0, 1, 2, 3};
                test::WriteMdSuperblock(m[slot], f);
            }
        }
        test::MakeStale(m[2], 2048 + 4 * 16, 6 * 16);
        std::vector<std::string> options =
            fromMd ? std::vector<std::string>{"--from-md"}
                   : std::vector<std::string>{"--block-sectors", "16", "--data-start", "2048"};
        const auto run = [&](const std::vector<std::string>& extra, const std::string& out) {
            std::vector<std::string> args = options;
            args.insert(args.end(), extra.begin(), extra.end());
            args.insert(args.end(), {"--quiet", "--fragment-bytes", "0", "-o", out});
            args.insert(args.end(), m.begin(), m.end());
            return RunLinearize(args);
        };
        const std::string stale = folder.File("stale.img");
        ASSERT_EQ(run({}, stale).exitStatus, 0);
        EXPECT_FALSE(test::SameBytes(test::ReadWholeFile(stale), array.Image()))
            << "the stale member's old bytes are read into the image";

        const std::string rebuilt = folder.File("rebuilt.img");
        const ProcessResult left = run({"--leave-out", m[2]}, rebuilt);
        EXPECT_EQ(left.exitStatus, 0) << left.standardError;
        EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(rebuilt), array.Image()));

        const ProcessResult unknown = run({"--leave-out", folder.File("other.img")}, rebuilt);
        EXPECT_EQ(unknown.exitStatus, 1);
        EXPECT_TRUE(Contains(unknown.standardError, "no member is given by that name"))
            << unknown.standardError;
    }
}

} // namespace
} // namespace orvane
