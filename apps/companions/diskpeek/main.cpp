// diskpeek: shows sectors of a disk or a disk image as hex and text, through the same
// read-only sector reader the raid program uses. It never writes.
//
//   diskpeek.exe DEVICE [FIRST-SECTOR [COUNT]]     (defaults: sector 0, 1 sector)

#include "SectorDump.h"
#include "orvane/io/SectorReader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t kSectorBytes = 512;
constexpr std::uint32_t kMaxCount = 65536; // 32 MiB of output text is plenty for a look
// Reads go 128 sectors (64 KiB) at a time, so the buffer size does not depend on COUNT.
constexpr std::uint32_t kSectorsPerRead = 128;

bool ParseNumber(std::string_view text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be an unsigned decimal. "12x", "" and "-1" fail, and a value too large
    // for 64 bits fails as out of range.
    return error == std::errc{} && end == text.data() + text.size();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: diskpeek.exe DEVICE [FIRST-SECTOR [COUNT]]\n"
                 "Shows COUNT sectors (default 1, at most %u) of a disk or a disk image\n"
                 "from FIRST-SECTOR (default 0) as hex and text. Sectors are 512 bytes.\n",
                 kMaxCount);
    // Exit code 2 marks bad arguments, apart from 1 for a failed read.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4 || std::strcmp(argv[1], "--help") == 0)
        return Usage();
    const std::string device = argv[1];
    std::uint64_t first = 0;
    std::uint64_t count = 1;
    if ((argc > 2 && !ParseNumber(argv[2], first)) || (argc > 3 && !ParseNumber(argv[3], count)))
        return Usage();
    // The range test keeps (first + count) * 512 within 64 bits, so the byte numbers in the
    // headings cannot wrap. It cannot underflow, because count is at most 65536 here.
    if (count == 0 || count > kMaxCount || first > UINT64_MAX / kSectorBytes - count) {
        std::fprintf(stderr, "diskpeek: COUNT must be 1 to %u, and the range must fit the disk\n",
                     kMaxCount);
        return 2;
    }

    std::vector<std::byte> buffer(kSectorsPerRead * kSectorBytes);
    for (std::uint64_t done = 0; done < count;) {
        const auto sectors =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kSectorsPerRead, count - done));
        const std::size_t got = orvane::ReadSectors(device, first + done, sectors, buffer.data());
        // Whatever was read is printed before the short-read check, so the sectors before a
        // failing one still appear. first + done keeps the numbering running across chunks.
        const std::string text = orvane::diskpeek::FormatSectors(buffer.data(), got, first + done);
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (got < static_cast<std::size_t>(sectors) * kSectorBytes) {
            std::fprintf(stderr, "diskpeek: cannot read %s at sector %llu\n", device.c_str(),
                         static_cast<unsigned long long>(first + done + got / kSectorBytes));
            return 1;
        }
        done += sectors;
    }
    return 0;
}
