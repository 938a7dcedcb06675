/*
 * Checks ReadSectors on image files in a temporary folder: it returns the number of bytes it
 * placed in the buffer and writes only the sectors asked for. Offsets past 32 bits are checked on
 * a sparse file. A missing file, a start past the end and a file that ends partway through the
 * request must each leave the rest of the buffer as the sentinel filled it.
 */
#include "ArrayStriper.h"
#include "TempFolder.h"
#include "orvane/io/SectorReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::PatternBytes;
using test::TempFolder;

// Filler byte: any buffer byte still equal to it after a read was not written by ReadSectors.
constexpr std::byte kSentinel{0x5A};

TEST(SectorReader, FillsExactlyTheSectorsAskedFor) {
    TempFolder folder;
    const auto disk = PatternBytes(64 * 512, 1);
    test::WriteWholeFile(folder.File("disk.img"), disk);
    for (std::uint32_t count : {16u, 8u}) {
        // One sector larger than the largest read, so the byte just past count sectors can be
        // checked.
        std::vector<std::byte> buffer(17 * 512, kSentinel);
        EXPECT_EQ(ReadSectors(folder.File("disk.img"), 5, count, buffer.data()), count * 512);
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.begin() + count * 512, disk.begin() + 5 * 512));
        EXPECT_EQ(buffer[count * 512], kSentinel) << "a byte beyond the sectors was touched";
    }
}

TEST(SectorReader, PositionsBeyondFourGibibytes) {
    TempFolder folder;
    const std::string path = folder.File("sparse.img");
    // 5 GiB / 512 = 10485760, plus 3: the byte offset is 5 GiB + 1536, so an offset cut to 32 bits
    // would read the wrong place.
    const std::uint64_t sector = (std::uint64_t{5} << 30) / 512 + 3; // byte offset needs 33 bits
    const auto data = PatternBytes(8 * 512, 2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), off_t(sector * 512)), ssize_t(data.size()));
    ::close(fd);
    std::vector<std::byte> buffer(8 * 512);
    EXPECT_EQ(ReadSectors(path, sector, 8, buffer.data()), 8u * 512);
    EXPECT_EQ(buffer, data);
}

TEST(SectorReader, FailuresLeaveTheUnreadPartUntouched) {
    TempFolder folder;
    const auto disk = PatternBytes(20 * 512, 3);
    test::WriteWholeFile(folder.File("disk.img"), disk);
    std::vector<std::byte> buffer(16 * 512, kSentinel);

    EXPECT_EQ(ReadSectors(folder.File("absent.img"), 0, 16, buffer.data()), 0u);
    EXPECT_EQ(buffer, std::vector<std::byte>(16 * 512, kSentinel));

    // Sector 40 of a 20-sector file: there is nothing to read, so the result is 0 and no byte is
    // written.
    EXPECT_EQ(ReadSectors(folder.File("disk.img"), 40, 16, buffer.data()), 0u);
    EXPECT_EQ(buffer, std::vector<std::byte>(16 * 512, kSentinel));

    // Sectors 12..19 exist, 20..27 do not.
    EXPECT_EQ(ReadSectors(folder.File("disk.img"), 12, 16, buffer.data()), 8u * 512);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 8 * 512, disk.begin() + 12 * 512));
    // The 8 sectors past the file's end stay as the sentinel and are not zeroed.
    EXPECT_EQ(std::count(buffer.begin() + 8 * 512, buffer.end(), kSentinel), 8 * 512);
}

} // namespace
} // namespace orvane
