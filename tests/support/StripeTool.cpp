// orvane-stripe: stripes an image file into RAID 0 or RAID 5 member images, for the demo and
// the benchmarks. The image is read and the members written row by row, so images of any size
// take a few MiB of memory. The image is padded with zeros to whole rows; the sectors before
// the data start hold a filler pattern.
//
//   orvane-stripe [--level 0|5] [--layout NAME] [--block-sectors N] [--data-start N]
//                 IMAGE MEMBER...

#include "ArrayStriper.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace {

// Prints to stderr and returns 1, so main can end with return Fail(...) as its exit status.
int Fail(const std::string& message) {
    std::fprintf(stderr, "orvane-stripe: %s\n", message.c_str());
    return 1;
}

// Writes all length bytes at offset with pwrite, looping over short writes and retrying after
// EINTR; a zero-byte write or any other error gives false, and the caller builds its message from
// errno.
bool WriteAll(int fd, const std::byte* data, std::size_t length, std::uint64_t offset) {
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, static_cast<off_t>(offset));
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Reads up to length bytes; returns how many (less only at the end of the image).
std::size_t ReadUpTo(int fd, std::byte* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, data + done, length - done);
        if (n == 0 || (n < 0 && errno != EINTR)) {
            break;
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        }
    }
    return done;
}

} // namespace

int main(int argc, char** argv) {
    StripeGeometry geometry;
    // Without --level, raidLevel stays 1, the value that --level 5 selects; --level 0 gives 0.
    geometry.raidLevel = 1;
    geometry.layout = ParityLayout::LeftSymmetric;
    std::vector<std::string> paths;
    // An option takes the next argument as its value only when one follows; an option with nothing
    // after it falls to the unknown-option branch, and every other argument is a path, the first
    // being the image.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--level" && hasValue) {
            const std::string level = argv[++i];
            if (level != "0" && level != "5") {
                return Fail("--level takes 0 or 5");
            }
            geometry.raidLevel = level == "5" ? 1 : 0;
        } else if (arg == "--layout" && hasValue) {
            if (!ParseLayoutName(argv[++i], geometry.layout)) {
                return Fail(std::string("unknown layout ") + argv[i]);
            }
        } else if (arg == "--block-sectors" && hasValue) {
            // strtoul gives 0 for a value that is not a number, and the block-size check below
            // then refuses it.
            geometry.blockSectors =
                static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--data-start" && hasValue) {
            geometry.dataStartSector = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg.starts_with("--")) {
            return Fail("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    // The image and at least two members are needed here; the larger minimum for raidLevel 1 is
    // checked below.
    if (paths.size() < 3) {
        return Fail("usage: orvane-stripe [--level 0|5] [--layout NAME] [--block-sectors N] "
                    "[--data-start N] IMAGE MEMBER...");
    }
    geometry.memberCount = static_cast<int>(paths.size() - 1);
    // For example 128 passes, while 0 or 12 are refused.
    if (geometry.blockSectors == 0 || geometry.blockSectors % 8 != 0) {
        return Fail("--block-sectors must be a non-zero multiple of 8");
    }
    // raidLevel 1 needs at least three members and raidLevel 0 at least two.
    if (geometry.memberCount < (geometry.raidLevel == 1 ? 3 : 2)) {
        return Fail("too few members");
    }

    const int image = ::open(paths[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (image < 0) {
        return Fail(paths[0] + ": " + std::strerror(errno));
    }
    std::vector<int> members;
    for (std::size_t m = 1; m < paths.size(); ++m) {
        // Member files are created or truncated, so an earlier, longer run leaves no stale bytes
        // past the new end.
        const int fd = ::open(paths[m].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Fail(paths[m] + ": " + std::strerror(errno));
        }
        members.push_back(fd);
    }

    const std::size_t blockBytes = std::size_t{geometry.blockSectors} * kSectorBytes;
    const int perRow = DataMembersPerRow(geometry);
    // Each member gets its own filler before the data start, with FillFiller given the member
    // index; with a data start of 0 the buffer is empty and nothing is written.
    std::vector<std::byte> filler(geometry.dataStartSector * kSectorBytes);
    for (int m = 0; m < geometry.memberCount; ++m) {
        FillFiller(filler.data(), filler.size(), m);
        if (!WriteAll(members[m], filler.data(), filler.size(), 0)) {
            return Fail(paths[m + 1] + ": " + std::strerror(errno));
        }
    }
    // A row holds perRow data blocks read straight from the image, so memory stays at perRow + 1
    // blocks whatever the image size.
    std::vector<std::byte> rowData(blockBytes * perRow);
    std::vector<std::byte> parity(blockBytes);
    for (std::uint64_t row = 0;; ++row) {
        // With blockSectors 128 and three data blocks per row, a row is 196608 bytes; an image of
        // 200000 bytes gives a full row 0 and then 3392 bytes in row 1.
        const std::size_t got = ReadUpTo(image, rowData.data(), rowData.size());
        if (got == 0) {
            break;
        }
        // The short last row is padded with zeros so that its blocks and parity are written whole;
        // in the example, 193216 zero bytes follow the 3392 bytes read.
        std::memset(rowData.data() + got, 0, rowData.size() - got);
        // Parity is cleared for each row and built as the XOR of that row's data blocks; it is
        // computed for raidLevel 0 too but written only for raidLevel 1.
        std::memset(parity.data(), 0, blockBytes);
        for (int d = 0; d < perRow; ++d) {
            // PlaceBlock maps the block's number in the image, row * perRow + d, to a member and a
            // sector on it.
            const BlockPlace place = PlaceBlock(geometry, row * perRow + d);
            const std::byte* block = rowData.data() + std::size_t(d) * blockBytes;
            if (!WriteAll(members[place.member], block, blockBytes,
                          place.memberSector * kSectorBytes)) {
                return Fail(paths[place.member + 1] + ": " + std::strerror(errno));
            }
            for (std::size_t i = 0; i < blockBytes; ++i) {
                parity[i] ^= block[i];
            }
        }
        if (geometry.raidLevel == 1) {
            const int p = ParityMember(geometry, row);
            // The parity block of row r lies at the data start plus r whole blocks, on the member
            // ParityMember picks; with a data start of 2048 and blockSectors 128, row 3's parity
            // is at sector 2432.
            const std::uint64_t at =
                (geometry.dataStartSector + row * geometry.blockSectors) * kSectorBytes;
            if (!WriteAll(members[p], parity.data(), blockBytes, at)) {
                return Fail(paths[p + 1] + ": " + std::strerror(errno));
            }
        }
        // A short read means the image is used up, so the loop ends without another read; when the
        // image is a whole number of rows, the zero-byte read at the top ends it instead.
        if (got < rowData.size()) {
            break;
        }
    }
    // Closing the members is checked because a delayed write error may show only at close; the
    // read-only image's close is not checked.
    for (std::size_t m = 0; m < members.size(); ++m) {
        if (::close(members[m]) != 0) {
            return Fail(paths[m + 1] + ": " + std::strerror(errno));
        }
    }
    ::close(image);
    return 0;
}
