/*
 * Opens the device of each non-blank member slot, passing the sizes and known-bad sectors that the
 * geometry records for it, and points slots_ at each opened device. Blank slots stay null. It
 * stops at the first failure and returns that failure's message; an empty string means every
 * member opened.
 */
#include "orvane/io/MemberSet.h"

namespace orvane {

std::string MemberSet::Open(const ArrangementJob& job, const ArrayGeometry& geometry) {
    const auto count = static_cast<std::size_t>(geometry.memberCount);
    devices_ = std::vector<MemberDevice>(count);
    slots_.assign(count, nullptr);
    for (std::size_t slot = 0; slot < count; ++slot) {
        if (job.members[slot] == kBlankMember) {
            continue;
        }
        const MemberExtent& extent = geometry.members[slot];
        MemberLimits limits;
        limits.measuredSectors = extent.deviceSectors;
        // validBelow is an absolute sector: a dataStart of 2048 with 1000 valid sectors gives
        // 3048.
        if (extent.validSectors != kEveryDataSector) {
            limits.validBelow = extent.dataStart + extent.validSectors;
        }
        limits.knownBad = extent.knownBad;
        const std::string& path = job.DevicePath(job.members[slot]);
        const std::string reason = devices_[slot].Open(path, static_cast<int>(slot), limits);
        devices_[slot].WatchStop(&job.stopRequested);
        if (!reason.empty()) {
            // Slots are zero-based, but the message numbers them from 1.
            return "Cannot open member " + std::to_string(slot + 1) + " (" + path + "): " + reason;
        }
        // The pointer stays valid because devices_ is sized once above and never grows.
        slots_[slot] = &devices_[slot];
    }
    return {};
}

} // namespace orvane
