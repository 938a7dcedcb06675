#include "orvane/geometry/RowOrder.h"

namespace orvane {

std::uint64_t WalkedRowCount(std::uint64_t dataStartSector, std::uint32_t blockSectors,
                             std::int64_t memberSectors) {
    if (blockSectors == 0 || memberSectors <= 0 ||
        dataStartSector >= static_cast<std::uint64_t>(memberSectors)) {
        return 0;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(memberSectors);
    // Rows whose offset is below size - dataStart: k x block < size - 2 x dataStart.
    std::uint64_t belowDataLength = 0;
    if (size - dataStartSector > dataStartSector) {
        const std::uint64_t span = size - 2 * dataStartSector;
        belowDataLength = (span + blockSectors - 1) / blockSectors;
    }
    // Rows that lie wholly within the member: dataStart + (k + 1) x block <= size.
    const std::uint64_t whole = (size - dataStartSector) / blockSectors;
    return belowDataLength > whole ? belowDataLength : whole;
}

} // namespace orvane
