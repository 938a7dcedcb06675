#include "orvane/view/MountHolders.h"

#include <gtest/gtest.h>

namespace orvane::view {
namespace {

// Paths in /proc/self/mountinfo carry blanks, tabs, newlines and backslashes as octal escapes;
// anything else after a backslash is taken as it stands.
TEST(MountInfoField, OctalEscapesAreThePathsOwnCharacters) {
    EXPECT_EQ(UnescapeMountInfoField("/mnt/plain"), "/mnt/plain");
    EXPECT_EQ(UnescapeMountInfoField("/mnt/my\\040view"), "/mnt/my view");
    EXPECT_EQ(UnescapeMountInfoField("/a\\011b\\012c\\134d"), "/a\tb\nc\\d");
    EXPECT_EQ(UnescapeMountInfoField("/end\\040"), "/end ");
    EXPECT_EQ(UnescapeMountInfoField("/cut\\04"), "/cut\\04");
    EXPECT_EQ(UnescapeMountInfoField("/not\\9xyz"), "/not\\9xyz");
}

} // namespace
} // namespace orvane::view
