/*
 * Writes a ten-byte file, then reads it back through ReadAllAt at offsets before, across and past
 * its end, and once with an invalid descriptor.
 */
#include "TempFolder.h"
#include "orvane/posix/ReadAll.h"
#include "orvane/posix/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace orvane::posix {
namespace {

// Reads stop at the file's end and say how far they got; a read that fails says why.
TEST(ReadAllAt, ReadsToTheEndOfTheFileAndNoFurther) {
    test::TempFolder folder;
    const std::string path = folder.File("ten");
    {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::write(fd.Get(), "0123456789", 10), 10);
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY));
    struct Case {
        std::uint64_t offset;
        std::size_t length;
        std::string read;
    };
    for (const Case& c : {Case{0, 10, "0123456789"}, Case{4, 16, "456789"}, Case{10, 4, ""},
                          Case{20, 4, ""}, Case{3, 0, ""}}) {
        char buffer[32] = {};
        // got starts at 99 so each case proves that ReadAllAt sets it: reading 16 from offset 4 of
        // ten bytes yields 6, and offset 10 or 20 yields 0.
        std::size_t got = 99;
        EXPECT_EQ(ReadAllAt(fd.Get(), buffer, c.length, c.offset, &got), 0);
        EXPECT_EQ(std::string(buffer, got), c.read) << c.offset;
    }
    char buffer[4];
    std::size_t got = 99;
    // A failure returns the errno value rather than -1 and resets got to 0.
    EXPECT_EQ(ReadAllAt(-1, buffer, sizeof buffer, 0, &got), EBADF);
    EXPECT_EQ(got, 0u);
}

} // namespace
} // namespace orvane::posix
