/*
 * Builds md superblocks from an MdFixture and writes them into a member image file, with every
 * field in little-endian byte order. MdSuperblockSector picks the place from the file's size at
 * the moment of writing, so the image must already have its final size before WriteMdSuperblock or
 * WriteMdBadBlockLog runs. Version1 serves every 1.x minor, and Version090 serves major 0. The
 * bad-block log is placed relative to that same superblock sector. Any failure to see, open, write
 * or close the file aborts the test program.
 */
#include "MdSuperblockWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::test {

namespace {

// Lowest byte first: 0x11223344 at `at` becomes 44 33 22 11.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

void Put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
    Put32(b, at, static_cast<std::uint32_t>(v));
    Put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// The size is a 256-byte fixed part plus one le16 per role entry, and `sector` is stored at 144 as
// the superblock's own place.
std::vector<std::uint8_t> Version1(const MdFixture& f, std::uint64_t sector) {
    const std::uint32_t maxDev = static_cast<std::uint32_t>(f.roles.size());
    std::vector<std::uint8_t> b(256 + 2 * maxDev, 0);
    Put32(b, 0, 0xa92b4efc);
    Put32(b, 4, 1);
    Put32(b, 8, f.featureMap);
    std::memcpy(&b[16], f.uuid.data(), 16);
    std::memcpy(&b[32], f.name.data(), std::min<std::size_t>(f.name.size(), 32));
    Put32(b, 72, static_cast<std::uint32_t>(f.level));
    Put32(b, 76, f.layout);
    Put64(b, 80, f.usedSectors);
    Put32(b, 88, f.chunkSectors);
    Put32(b, 92, f.raidDisks);
    Put64(b, 128, f.dataOffset);
    Put64(b, 136, f.dataSize);
    Put64(b, 144, sector);
    Put64(b, 152, f.recoveryOffset);
    Put32(b, 160, f.devNumber);
    b[185] = f.bblogShift;
    b[186] = static_cast<std::uint8_t>(f.bblogSectors);
    b[187] = static_cast<std::uint8_t>(f.bblogSectors >> 8);
    Put32(b, 188, static_cast<std::uint32_t>(f.bblogOffset));
    Put64(b, 200, f.events);
    Put32(b, 220, maxDev);
    for (std::size_t i = 0; i < f.roles.size(); ++i) {
        b[256 + 2 * i] = static_cast<std::uint8_t>(f.roles[i]);
        b[257 + 2 * i] = static_cast<std::uint8_t>(f.roles[i] >> 8);
    }
    // Sum of the le32 words with the checksum field as zero (already zero), a trailing le16,
    // then the carries folded back in.
    std::uint64_t sum = 0;
    std::size_t at = 0;
    // With 3 roles, b holds 262 bytes: 65 words cover bytes 0 to 259, and the le16 at 260 is added
    // below.
    for (; at + 4 <= b.size(); at += 4) {
        sum += Get32(b, at);
    }
    if (at + 2 <= b.size()) {
        sum += std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8;
    }
    // A single fold adds the carries above 32 bits back into the low word.
    Put32(b, 216, static_cast<std::uint32_t>((sum & 0xffffffff) + (sum >> 32)));
    return b;
}

// Fixed at 4096 bytes, with the checksum computed over all of them.
std::vector<std::uint8_t> Version090(const MdFixture& f) {
    std::vector<std::uint8_t> b(4096, 0);
    Put32(b, 0, 0xa92b4efc);
    Put32(b, 4, 0);
    Put32(b, 8, static_cast<std::uint32_t>(f.minor090));
    const std::size_t uuidAt[] = {20, 52, 56, 60};
    for (int w = 0; w < 4; ++w) {
        // The first uuid byte goes into the word's high byte, and Put32 then stores it last, so
        // each group of four bytes lands reversed on disk.
        const std::uint32_t word = std::uint32_t{f.uuid[w * 4]} << 24 |
                                   std::uint32_t{f.uuid[w * 4 + 1]} << 16 |
                                   std::uint32_t{f.uuid[w * 4 + 2]} << 8 | f.uuid[w * 4 + 3];
        Put32(b, uuidAt[w], word);
    }
    Put32(b, 28, static_cast<std::uint32_t>(f.level));
    // This field counts KiB, so the sector count is halved: 1200 sectors give 600.
    Put32(b, 32, static_cast<std::uint32_t>(f.usedSectors / 2));
    Put32(b, 36, f.raidDisks);
    Put32(b, 40, f.raidDisks);
    Put64(b, 156, f.events);
    Put32(b, 256, f.layout);
    Put32(b, 260, f.chunkBytes090 != 0 ? f.chunkBytes090 : f.chunkSectors * 512);
    // at() throws when devNumber is outside the role table.
    const std::uint16_t role = f.roles.at(f.devNumber);
    Put32(b, 3968, f.devNumber);
    // The descriptor at 3968 keeps the number at +0 and the slot at +12; spare and faulty members
    // take raidDisks + 1 as their slot.
    Put32(b, 3968 + 12, role < 0xfffe ? role : f.raidDisks + 1);
    const std::uint32_t active = 1u << 1, sync = 1u << 2, faulty = 1u << 0;
    Put32(b, 3968 + 16, role == 0xfffe ? faulty : role == 0xffff ? 0 : active | sync);
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < 4096; at += 4) {
        sum += Get32(b, at);
    }
    // Field 152 is still zero while the sum runs, so the stored value does not count itself.
    Put32(b, 152,
          f.foldChecksum ? static_cast<std::uint32_t>((sum & 0xffffffff) + (sum >> 32))
                         : static_cast<std::uint32_t>(sum));
    return b;
}

} // namespace

std::uint64_t MdSuperblockSector(const MdFixture& f, std::uint64_t memberSectors) {
    if (f.major == 0) {
        // Rounds down to 128 sectors (64 KiB), then steps back one such block: 4908 sectors give
        // 4864 - 128 = 4736.
        return (memberSectors & ~std::uint64_t{127}) - 128;
    }
    switch (f.minor) {
    case 0:
        // Eight sectors before the end, rounded down to 4 KiB: 4908 gives 4892, which rounds down
        // to 4888.
        return (memberSectors - 16) & ~std::uint64_t{7};
    case 1:
        return 0;
    default:
        // Minor 2 and every other minor give sector 8.
        return 8;
    }
}

void WriteMdSuperblock(const std::string& path, const MdFixture& fixture) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "cannot see %s\n", path.c_str());
        std::abort();
    }
    const std::uint64_t sector =
        MdSuperblockSector(fixture, static_cast<std::uint64_t>(info.st_size) / 512);
    const std::vector<std::uint8_t> bytes =
        fixture.major == 0 ? Version090(fixture) : Version1(fixture, sector);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok =
        fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(sector * 512)) ==
                       static_cast<ssize_t>(bytes.size());
    if (fd < 0 || ::close(fd) != 0 || !ok) {
        std::fprintf(stderr, "cannot write the md superblock into %s\n", path.c_str());
        std::abort();
    }
}

std::uint64_t MdBadBlockWord(const MdBadBlockEntry& entry) {
    // Unit 5 with 3 units gives 5 << 10 | 3 = 5123; counts above 1023 are cut to their low 10
    // bits.
    return entry.unit << 10 | (entry.units & 0x3ff);
}

void WriteMdBadBlockLog(const std::string& path, const MdFixture& fixture,
                        const std::vector<std::uint64_t>& words) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "cannot see %s\n", path.c_str());
        std::abort();
    }
    const std::uint64_t sector =
        MdSuperblockSector(fixture, static_cast<std::uint64_t>(info.st_size) / 512);
    // Unused entries stay all ones, and words that do not fit in bblogSectors are dropped.
    std::vector<std::uint8_t> bytes(std::size_t{fixture.bblogSectors} * 512, 0xff);
    for (std::size_t i = 0; i < words.size() && (i + 1) * 8 <= bytes.size(); ++i) {
        Put64(bytes, i * 8, words[i]);
    }
    // The arithmetic is signed, so a negative bblogOffset puts the log before the superblock.
    const auto at =
        static_cast<off_t>((static_cast<std::int64_t>(sector) + fixture.bblogOffset) * 512);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), at) ==
                                   static_cast<ssize_t>(bytes.size());
    if (fd < 0 || ::close(fd) != 0 || !ok) {
        std::fprintf(stderr, "cannot write the md bad-block log into %s\n", path.c_str());
        std::abort();
    }
}

} // namespace orvane::test
