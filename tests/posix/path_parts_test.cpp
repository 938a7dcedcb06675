/*
 * Table checks of FolderOf, FileNameOf and JoinPath on absolute, relative, root, empty and
 * trailing-slash paths. A path with no slash has folder ".", a trailing slash gives an empty name,
 * and JoinPath never doubles a slash, so FolderOf and JoinPath together place a sibling file
 * beside another.
 */
#include "orvane/posix/PathParts.h"

#include <gtest/gtest.h>

namespace orvane::posix {
namespace {

TEST(PathParts, FolderAndNameOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {"/out/ARRAY.IMG", "/out", "ARRAY.IMG"},
        {"/ARRAY.IMG", "/", "ARRAY.IMG"},
        {"ARRAY.IMG", ".", "ARRAY.IMG"},
        {"a/b", "a", "b"},
        {"/srv/images/", "/srv/images", ""},
        {"/", "/", ""},
        {"", ".", ""},
        {"//x", "/", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

TEST(PathParts, JoinAddsOneSlash) {
    EXPECT_EQ(JoinPath("/out", "ARRAY.001"), "/out/ARRAY.001");
    EXPECT_EQ(JoinPath("/out/", "ARRAY.001"), "/out/ARRAY.001");
    EXPECT_EQ(JoinPath("/", "ARRAY.001"), "/ARRAY.001");
    EXPECT_EQ(JoinPath("", "ARRAY.001"), "ARRAY.001");
    EXPECT_EQ(JoinPath(FolderOf("/out/ARRAY.IMG"), "ARRAY.001"), "/out/ARRAY.001");
}

} // namespace
} // namespace orvane::posix
