#include "SectorReader.h"

#include "ArrangementJob.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

std::size_t ReadSectors(const std::string& devicePath, std::uint64_t firstSector,
                        std::uint32_t sectorCount, std::byte* buffer) {
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    const std::size_t wanted = std::size_t{sectorCount} * kSectorBytes;
    // Offsets are 64-bit throughout: sector 2^32 of a 2 TiB disk is byte 2^41.
    const off_t offset = static_cast<off_t>(firstSector * kSectorBytes);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t n =
            ::pread(fd, buffer + done, wanted - done, offset + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // end of the device or a read error: the rest of the buffer stays as it was
        }
    }
    ::close(fd);
    return done;
}

} // namespace orvane
