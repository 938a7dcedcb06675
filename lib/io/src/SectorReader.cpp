#include "orvane/io/SectorReader.h"

#include "orvane/geometry/ArrangementJob.h"
#include "orvane/posix/OpenChecked.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {

std::size_t ReadSectors(const std::string& devicePath, std::uint64_t firstSector,
                        std::uint32_t sectorCount, std::byte* buffer) {
    // Never waits in open(), and reads only a disk or an image file.
    posix::CheckedFile file = posix::OpenMemberFile(devicePath);
    if (!file.IsOpen()) {
        return 0;
    }
    const int fd = file.fd.Get();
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
    return done;
}

} // namespace orvane
