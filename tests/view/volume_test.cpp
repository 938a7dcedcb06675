// raid-mount serving arrays of every kind: volume.img byte for byte as raid-linearize writes
// the image, at any offset and length; partitions of a GPT volume as partN.img.

#include "ArrayStriper.h"
#include "ByteCompare.h"
#include "ChildProcess.h"
#include "RunningMount.h"
#include "StripedArray.h"
#include "TempFolder.h"
#include "orvane/ondisk/ByteView.h"
#include "orvane/ondisk/Crc.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using test::StripeGeometry;

// Starts from a left-symmetric geometry with the given member count, block sectors and data start,
// then puts the level on top, so one helper serves every level; fields a level needs beyond these
// are set by the caller.
StripeGeometry Kind(ArrayLevel level, int members, std::uint32_t block, std::uint64_t dataStart) {
    StripeGeometry g{1, ParityLayout::LeftSymmetric, members, block, dataStart};
    g.level = level;
    return g;
}

// One parameter of the suite: the geometry the members are written with, plus the same array
// described as command-line options for both programs.
struct ArrayKind {
    const char* name;
    StripeGeometry geometry;
    std::vector<std::string> options;
    std::vector<int> absent;
    // Rows of image data to write; zero means the image size comes from the spans instead.
    std::uint64_t rows; // of the image
};

// Each kind has absent members up to what its level can lose (none for RAID 0 and linear, one for
// RAID 5 and RAID 10 near 2, two for RAID 6), so every read of the degraded kinds rebuilds data.
std::vector<ArrayKind> Kinds() {
    StripeGeometry near = Kind(ArrayLevel::Raid10, 4, 16, 2048);
    near.nearCopies = 2;
    StripeGeometry span = Kind(ArrayLevel::Linear, 3, 128, 0);
    // Member spans of 3000, 77 and 1000 sectors: the odd middle one puts member boundaries off
    // block edges.
    span.spanSectors = {3000, 77, 1000};
    return {
        {"Raid0",
         Kind(ArrayLevel::Raid0, 4, 16, 0),
         {"--level", "0", "--block-sectors", "16", "--data-start", "0"},
         {},
         200},
        {"Raid5Degraded",
         StripeGeometry{1, ParityLayout::LeftSymmetric, 4, 16, 0},
         {"--block-sectors", "16", "--data-start", "0"},
         {2},
         200},
        {"Raid6TwoAbsent",
         Kind(ArrayLevel::Raid6, 6, 64, 2048),
         {"--level", "6", "--layout", "left-symmetric", "--block-sectors", "64", "--data-start",
          "2048"},
         {1, 4},
         60},
        {"Raid10Near",
         near,
         {"--level", "10", "--layout", "n2", "--block-sectors", "16", "--data-start", "2048"},
         {3},
         300},
        {"Linear", span, {"--level", "linear", "--data-start", "0"}, {}, 0},
    };
}

class ViewOfKind : public testing::TestWithParam<ArrayKind> {};

// The expected bytes come from raid-linearize, not from the pattern written in, so the view is
// held to agree with that program's output for the same options and members.
TEST_P(ViewOfKind, VolumeIsTheLinearizedImageAtEveryOffset) {
    if (const std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const ArrayKind& kind = GetParam();
    test::TempFolder folder;
    // Linear: 3000 + 77 + 1000 = 4077 sectors, all the spans; the others write whole rows, rows
    // times a row's data sectors times 512.
    const std::size_t bytes = kind.rows == 0
                                  ? 4077 * kSectorBytes
                                  : kind.rows * test::RowDataSectors(kind.geometry) * kSectorBytes;
    const test::StripedArray array(folder, kind.geometry, test::PatternBytes(bytes, 21));
    std::vector<std::string> members = array.MemberPaths();
    // Absent slots become the word missing in the member list that both programs receive, so each
    // sees the same gap.
    for (int slot : kind.absent)
        members[static_cast<std::size_t>(slot)] = "missing";

    std::vector<std::string> args = kind.options;
    const std::string out = folder.File("out.img");
    std::vector<std::string> linearize{
        RAID_LINEARIZE_PROGRAM, "--quiet", "--fragment-bytes", "0", "-o", out};
    // Options before members, in the order raid-mount gets them below.
    linearize.insert(linearize.end(), args.begin(), args.end());
    linearize.insert(linearize.end(), members.begin(), members.end());
    const test::ProcessResult written = test::RunProgram(linearize);
    ASSERT_EQ(written.exitStatus, 0) << written.standardError;
    const std::vector<std::byte> image = test::ReadWholeFile(out);

    // args still holds only the options here; the members are appended after linearize has taken
    // its copy.
    args.insert(args.end(), members.begin(), members.end());
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view(args, point);
    // Reads start only once the view says it is served; reading earlier could find the mount point
    // empty.
    ASSERT_TRUE(view.WaitServed()) << view.Messages();
    const std::string volume = view.File("volume.img");
    struct stat info {};
    ASSERT_EQ(::stat(volume.c_str(), &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), image.size());
    // The volume file's permission bits are checked to be 0400 exactly.
    EXPECT_EQ(info.st_mode & 0777, 0400u) << "the owner's alone";

    // The whole volume in 1 MiB reads, as a copy would.
    const test::PreadResult whole = test::PreadFile(volume, 0, image.size() + 4096);
    // The read asks for 4096 bytes past the end; it must end cleanly at the image size and give no
    // error.
    EXPECT_EQ(whole.error, 0);
    EXPECT_TRUE(test::SameBytes(whole.bytes, image));
    // Pieces cut anywhere: inside a sector, across blocks and rows, small ones through the
    // cache (read twice), large ones straight, up to and past the end.
    const std::uint64_t size = image.size();
    // The same offset and length appear twice in a row so the second read can be answered from
    // what the first left behind; the last two start at and past the end and must give no bytes.
    const std::pair<std::uint64_t, std::size_t> reads[] = {
        {0, 1},
        {511, 2},
        {1000, 7000},
        {8191, 70000},
        {size / 3, 300000},
        {size / 2 + 17, 4096},
        {size / 2 + 17, 4096},
        {size - 513, 513},
        {size - 1, 100},
        {size, 10},
        {size + 4096, 10},
    };
    for (const auto& [offset, length] : reads) {
        SCOPED_TRACE("offset " + std::to_string(offset) + ", " + std::to_string(length) + " bytes");
        const test::PreadResult piece = test::PreadFile(volume, offset, length);
        EXPECT_EQ(piece.error, 0);
        // Clamping to the size gives the bytes a read may return: {size - 1, 100} expects only the
        // last byte, {size + 4096, 10} expects none.
        const std::size_t from = static_cast<std::size_t>(std::min(offset, size));
        const std::size_t to = static_cast<std::size_t>(std::min(offset + length, size));
        EXPECT_TRUE(test::SameBytes(piece.bytes,
                                    std::vector<std::byte>(image.begin() + static_cast<long>(from),
                                                           image.begin() + static_cast<long>(to))));
    }
    // Nothing can be written or created.
    EXPECT_EQ(::open(volume.c_str(), O_WRONLY), -1);
    // errno is read straight after the failed open, before any other call can change it.
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::open(view.File("new").c_str(), O_WRONLY | O_CREAT, 0600), -1);
    // SIGINT stops the view; zero here is the clean end that the other tests also expect.
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
}

// The kind's name becomes the test's suffix, so each must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Kinds, ViewOfKind, testing::ValuesIn(Kinds()),
                         [](const testing::TestParamInfo<ArrayKind>& info) {
                             return std::string(info.param.name);
                         });

// A disk image with a protective MBR and a GPT (both headers) of the given partitions
// (first sector, sector count), in entry order.
void WriteGpt(std::vector<std::byte>& disk,
              const std::vector<std::pair<std::uint64_t, std::uint64_t>>& partitions) {
    // Writes the low size bytes of value at offset at, least significant first, as every field of
    // the MBR and GPT is little-endian.
    const auto put = [&disk](std::size_t at, std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            disk[at + static_cast<std::size_t>(i)] = std::byte(value >> (8 * i));
    };
    const std::uint64_t sectors = disk.size() / 512;
    // Partition type 0xEE in the first MBR entry marks the disk as GPT.
    disk[446 + 4] = std::byte{0xEE};
    put(446 + 8, 1, 4);
    // The protective entry covers sectors 1 to the end, capped at the 32-bit field's maximum.
    put(446 + 12, std::min<std::uint64_t>(sectors - 1, 0xFFFFFFFF), 4);
    disk[510] = std::byte{0x55};
    disk[511] = std::byte{0xAA};
    // 128 entries of 128 bytes each: 16384 bytes, 32 sectors.
    std::vector<std::byte> entries(128 * 128);
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        for (int b = 0; b < 16; ++b) {
            entries[i * 128 + static_cast<std::size_t>(b)] = std::byte(0xA0 + b); // type
            // The unique GUID varies with the entry index so no two partitions share one.
            entries[i * 128 + 16 + static_cast<std::size_t>(b)] = std::byte(0x10 + i + b);
        }
        for (int b = 0; b < 8; ++b) {
            const auto shift = 8 * b;
            entries[i * 128 + 32 + static_cast<std::size_t>(b)] =
                std::byte(partitions[i].first >> shift);
            // The last LBA is inclusive: {2048, 8192} ends at sector 10239.
            entries[i * 128 + 40 + static_cast<std::size_t>(b)] =
                std::byte((partitions[i].first + partitions[i].second - 1) >> shift);
        }
    }
    const std::uint32_t entriesCrc =
        ondisk::Crc32(ondisk::ByteView(entries.data(), entries.size()));
    // Writes one header at sector self and its own copy of the entries at entryLba; other names
    // the opposite header.
    const auto header = [&](std::uint64_t self, std::uint64_t other, std::uint64_t entryLba) {
        std::memcpy(disk.data() + entryLba * 512, entries.data(), entries.size());
        const std::size_t h = self * 512;
        std::memcpy(disk.data() + h, "EFI PART", 8);
        put(h + 8, 0x00010000, 4);
        put(h + 12, 92, 4);
        put(h + 24, self, 8);
        put(h + 32, other, 8);
        put(h + 40, 34, 8);
        // First and last usable sectors leave room for both entry arrays: on 16384 sectors, 34 to
        // 16350.
        put(h + 48, sectors - 34, 8);
        for (int b = 0; b < 16; ++b)
            disk[h + 56 + static_cast<std::size_t>(b)] = std::byte(0x55 + b);
        put(h + 72, entryLba, 8);
        put(h + 80, 128, 4);
        put(h + 84, 128, 4);
        put(h + 88, entriesCrc, 4);
        // The header CRC goes in last, over the 92 bytes with its own field still zero, since the
        // vector starts zeroed; any field written after it would break the checksum.
        put(h + 16, ondisk::Crc32(ondisk::ByteView(disk.data() + h, 92)), 4);
    };
    header(1, sectors - 1, 2);
    // The backup header sits in the last sector with its entries in the 32 sectors just before it
    // (16351 to 16382 here).
    header(sectors - 1, 1, sectors - 33);
}

TEST(ViewPartitions, GptPartitionsAreServedAtTheirOffsetsAndCheckClean) {
    if (const std::string why = test::MountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    test::TempFolder folder;
    // An ext4 file system with one file in partition 1, a pattern in partition 2.
    const std::string content = folder.File("content");
    ASSERT_EQ(::mkdir(content.c_str(), 0700), 0);
    const std::vector<std::byte> note = test::PatternBytes(100000, 5);
    test::WriteWholeFile(content + "/note.bin", note);
    const std::string fs = folder.File("fs.img");
    test::WriteWholeFile(fs, std::vector<std::byte>(8192 * 512));
    const test::ProcessResult made = test::RunProgram({"mkfs.ext4", "-q", "-F", "-d", content, fs});
    ASSERT_EQ(made.exitStatus, 0) << made.standardError;

    std::vector<std::byte> disk(16384 * 512);
    const std::vector<std::byte> fsBytes = test::ReadWholeFile(fs);
    // The file system lands at sector 2048 and the pattern at 10240, exactly where the two entries
    // put the partitions.
    std::memcpy(disk.data() + 2048 * 512, fsBytes.data(), fsBytes.size());
    const std::vector<std::byte> pattern = test::PatternBytes(4096 * 512, 6);
    std::memcpy(disk.data() + 10240 * 512, pattern.data(), pattern.size());
    WriteGpt(disk, {{2048, 8192}, {10240, 4096}});
    const test::StripedArray array(folder, {1, ParityLayout::LeftSymmetric, 4, 16, 0}, disk);

    std::vector<std::string> args{"--block-sectors", "16", "--data-start", "0", "--attach"};
    args.insert(args.end(), array.MemberPaths().begin(), array.MemberPaths().end());
    // Five options come first, so args[6] is the second member's path.
    args[6] = "missing"; // member 2 absent: every partition read is rebuilt in part
    const std::string point = folder.File("view");
    ASSERT_EQ(::mkdir(point.c_str(), 0700), 0);
    test::RunningMount view(args, point);
    ASSERT_TRUE(view.WaitServed()) << view.Messages();

    const std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>> parts[] = {
        {"part1.img", {2048, 8192}}, {"part2.img", {10240, 4096}}};
    for (const auto& [name, place] : parts) {
        SCOPED_TRACE(name);
        // A 64 MiB request is far past either partition's end; each file must give exactly its
        // partition's sectors.
        const test::PreadResult read = test::PreadFile(view.File(name), 0, 64 << 20);
        EXPECT_EQ(read.error, 0);
        EXPECT_TRUE(test::SameBytes(
            read.bytes, std::vector<std::byte>(
                            disk.begin() + static_cast<long>(place.first * 512),
                            disk.begin() + static_cast<long>((place.first + place.second) * 512))));
    }
    struct stat info {};
    // Only two entries are filled, so no third partition file may exist.
    EXPECT_NE(::stat(view.File("part3.img").c_str(), &info), 0);
    // e2fsck -fn forces a full check without changing anything; exit status 0 means no errors were
    // found.
    const test::ProcessResult checked = test::RunProgram({"e2fsck", "-fn", view.File("part1.img")});
    EXPECT_EQ(checked.exitStatus, 0) << checked.standardOutput << checked.standardError;

    // --attach: the kernel found both partitions on the loop device; one mounts read-only.
    const std::string messages = view.Messages();
    const auto at = messages.find("attached /dev/loop");
    ASSERT_NE(at, std::string::npos) << messages;
    // Skips the 9 characters of "attached " to take the device path up to the next space.
    const std::string loop = messages.substr(at + 9, messages.find(' ', at + 9) - at - 9);
    const std::string fsMount = folder.File("fs");
    ASSERT_EQ(::mkdir(fsMount.c_str(), 0700), 0);
    // A p2 node shows the kernel read the partition table from the loop device.
    ASSERT_EQ(::stat((loop + "p2").c_str(), &info), 0) << loop;
    const test::ProcessResult mounted =
        test::RunProgram({"mount", "-o", "ro", loop + "p1", fsMount});
    ASSERT_EQ(mounted.exitStatus, 0) << mounted.standardError;
    EXPECT_TRUE(test::SameBytes(test::ReadWholeFile(fsMount + "/note.bin"), note));

    // In use: the unmount is refused, naming what holds it; the view goes on.
    EXPECT_EQ(view.Signal(SIGINT, 3), -2);
    EXPECT_TRUE(test::Contains(view.Messages(), loop + "p1 is mounted on " + fsMount))
        << view.Messages();
    EXPECT_EQ(test::PreadFile(view.File("part2.img"), 0, 512).error, 0);
    ASSERT_EQ(test::RunProgram({"umount", fsMount}).exitStatus, 0);
    EXPECT_EQ(view.Signal(SIGINT), 0) << view.Messages();
    // After a clean stop the loop device's partition node must be gone.
    EXPECT_NE(::stat((loop + "p1").c_str(), &info), 0) << "the loop device is still attached";
}

} // namespace
} // namespace orvane
