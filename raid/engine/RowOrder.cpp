/*
 * Works out the block layout of each row of a striped array and how many rows a walk visits.
 * PlanRow is pure arithmetic on the row index, and WalkedRowCount uses only the member geometry.
 */
#include "RowOrder.h"

namespace orvane {

RowPlan PlanRow(std::uint16_t raidLevel, ParityLayout layout, int memberCount,
                std::uint64_t rowIndex) {
    RowPlan plan;
    // Any raidLevel other than 1 gets no parity slot: paritySlot stays -1 and every slot is data,
    // in member order.
    if (raidLevel != 1) {
        for (int slot = 0; slot < memberCount; ++slot) {
            plan.dataSlots[plan.dataCount++] = static_cast<std::uint8_t>(slot);
        }
        return plan;
    }
    // Rotation restarts every memberCount rows. For example, with 4 members, row 5 gives step 1.
    const int step = static_cast<int>(rowIndex % static_cast<std::uint64_t>(memberCount));
    const bool left =
        layout == ParityLayout::LeftAsymmetric || layout == ParityLayout::LeftSymmetric;
    const bool symmetric =
        layout == ParityLayout::LeftSymmetric || layout == ParityLayout::RightSymmetric;
    plan.paritySlot = left ? memberCount - 1 - step : step;
    // Right-symmetric, 4 members, row 5: parity is in slot 1 and data starts at slot 2, giving 2,
    // 3, 0.
    const int first = symmetric ? plan.paritySlot + 1 : 0;
    for (int k = 0; k < memberCount; ++k) {
        const int slot = (first + k) % memberCount;
        if (slot != plan.paritySlot) {
            plan.dataSlots[plan.dataCount++] = static_cast<std::uint8_t>(slot);
        }
    }
    return plan;
}

std::uint64_t WalkedRowCount(std::uint64_t dataStartSector, std::uint32_t blockSectors,
                             std::int64_t memberSectors) {
    // These guards keep the divisions below from using a zero block and keep size -
    // dataStartSector from wrapping below zero.
    if (blockSectors == 0 || memberSectors <= 0 ||
        dataStartSector >= static_cast<std::uint64_t>(memberSectors)) {
        return 0;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(memberSectors);
    // Rows whose offset is below size - dataStart: k x block < size - 2 x dataStart.
    std::uint64_t belowDataLength = 0;
    // This test also guarantees that size - 2 x dataStart cannot underflow. With data start 2048
    // and 4096 sectors it fails, so only the whole-row count applies: 2048 / 128 = 16 rows.
    if (size - dataStartSector > dataStartSector) {
        const std::uint64_t span = size - 2 * dataStartSector;
        belowDataLength = (span + blockSectors - 1) / blockSectors;
    }
    // Rows that lie wholly within the member: dataStart + (k + 1) x block <= size.
    const std::uint64_t whole = (size - dataStartSector) / blockSectors;
    return belowDataLength > whole ? belowDataLength : whole;
}

} // namespace orvane
