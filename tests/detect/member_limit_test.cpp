// raid-detect at the edges of what a member list can be: as many members as an array may
// have (no reading, absent slots counted, is wider), one more (refused in one line), and
// members too small to hold a sector (refused in one line naming them, as raid-linearize
// refuses them).

#include "ArrayStriper.h"
#include "TempFolder.h"
#include "orvane/detect/Detect.h"
#include "orvane/detect/DetectOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::detect;
using namespace orvane::test;

namespace {

TEST(DetectMemberLimit, ThirtyTwoMembersAtMostAndNoWiderReading) {
    // 31 and 32 members of random bytes: the search weighs readings with absent slots, and
    // none of them may pass 32 slots.
    for (const int count : {31, 32}) {
        SCOPED_TRACE(std::to_string(count) + " members");
        TempFolder folder;
        std::vector<std::string> paths;
        for (int m = 0; m < count; ++m) {
            paths.push_back(folder.File("m" + std::to_string(m) + ".img"));
            WriteWholeFile(paths.back(), PatternBytes(256 * 1024, 70 + m));
        }
        DetectReport report;
        ASSERT_EQ(DetectArray(paths, {}, report), "");
        for (const Candidate& c : report.candidates) {
            EXPECT_LE(c.Slots(), 32);
        }
    }
    std::vector<std::string> args;
    for (int m = 0; m < 33; ++m) {
        args.push_back("m" + std::to_string(m));
    }
    const ParsedDetectLine parsed = ParseDetectLine(args);
    EXPECT_EQ(parsed.action, ParsedDetectLine::Action::Error);
    EXPECT_NE(parsed.error.find("at most 32 members"), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    EXPECT_NE(DetectUsageText().find("at most 32 members"), std::string::npos);
}

TEST(DetectMemberLimit, MembersWithoutAWholeSectorAreRefusedNamingThem) {
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{511}}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        TempFolder folder;
        std::vector<std::string> paths;
        for (int m = 0; m < 3; ++m) {
            paths.push_back(folder.File("m" + std::to_string(m) + ".img"));
            WriteWholeFile(paths.back(), PatternBytes(m == 1 ? bytes : 1024 * 1024, 90 + m));
        }
        DetectReport report;
        const std::string error = DetectArray(paths, {}, report);
        // The line raid-linearize gives for it.
        EXPECT_NE(error.find("member 2 (" + paths[1] + ") is empty"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(DetectMain(paths), 2);
    }
}

} // namespace
