// The member limit every command-line program shares: stated in the help of the array
// options and refused in one line, absent members counted, before anything is opened.

#include "orvane/cli/ArrayOptions.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

// The first `absent` entries are empty, the rest named by their index. Members(33, 1) gives "",
// "m1" … "m32": 32 present, 33 counted.
std::vector<std::string> Members(int count, int absent) {
    std::vector<std::string> members;
    for (int i = 0; i < count; ++i) {
        members.push_back(i < absent ? std::string() : "m" + std::to_string(i));
    }
    return members;
}

// Absent entries count toward the limit, and the message quotes the full count, e.g. 34 for 32
// present and two absent. It must fit on one line.
TEST(MemberLimit, MoreThanThirtyTwoMembersAreRefusedInOneLine) {
    struct Case {
        const char* name;
        int count;
        int absent;
        bool fromMd;
        const char* level;
    };
    const Case cases[] = {
        {"33 members of a RAID 5", 33, 0, false, "5"},
        {"32 present and one absent of a RAID 5", 33, 1, false, "5"},
        {"32 present and two absent of a RAID 6", 34, 2, false, "6"},
        {"33 members of a span", 33, 0, false, "linear"},
        {"33 members from md metadata", 33, 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cli::ArrayOptions options;
        options.fromMd = c.fromMd;
        // A null level leaves the option unset; it is used in the md case, where the level is not
        // given.
        if (c.level != nullptr) {
            options.level = c.level;
        }
        const std::string error = cli::ResolveArrayOptions(options, Members(c.count, c.absent));
        EXPECT_NE(
            error.find("at most 32 members, absent ones counted, not " + std::to_string(c.count)),
            std::string::npos)
            << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // Exactly 32 members resolve with no error at every level tried, so the limit is inclusive.
    for (const char* level : {"5", "6", "0", "linear"}) {
        cli::ArrayOptions options;
        options.level = level;
        EXPECT_EQ(cli::ResolveArrayOptions(options, Members(32, 0)), "") << level;
    }
    EXPECT_NE(cli::ArrayOptionsHelp().find("at most 32 members, absent ones counted"),
              std::string::npos);
}

} // namespace
} // namespace orvane
