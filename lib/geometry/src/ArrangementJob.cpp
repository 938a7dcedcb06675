/*
 * Holds one arrangement job's settings and turns them into an ArrayGeometry. A stored geometry is
 * used if there is one; otherwise Geometry builds one from the member count, member size, data
 * start and block size. raidLevel 1 is read as RAID 5 and any other value as RAID 0. Pause and
 * Resume set an atomic flag, and WaitWhilePaused blocks on it.
 */
#include "orvane/geometry/ArrangementJob.h"

namespace orvane {

ParityLayout LayoutForKind(std::uint16_t layoutKind) {
    // Kind 1 selects left-asymmetric; every other value, 0 included, falls back to left-symmetric.
    return layoutKind == 1 ? ParityLayout::LeftAsymmetric : ParityLayout::LeftSymmetric;
}

const std::string& ArrangementJob::DevicePath(std::uint16_t diskNumber) const {
    // Out-of-range disk numbers get this empty string instead of indexing past devicePaths.
    static const std::string none;
    return diskNumber < kMaxMembers ? devicePaths[diskNumber] : none;
}

int ArrangementJob::DataMembersPerRow() const {
    // raidLevel 1 gives one block per row to parity, matching the RAID 5 mapping in Geometry: 4
    // members leave 3 data blocks.
    return raidLevel == 1 ? memberCount - 1 : memberCount;
}

std::int64_t ArrangementJob::TotalBytes() const {
    if (geometry) {
        return static_cast<std::int64_t>(geometry->imageSectors * kSectorBytes);
    }
    return std::int64_t{DataMembersPerRow()} * memberSectors * kSectorBytes;
}

ArrayGeometry ArrangementJob::Geometry() const {
    if (geometry) {
        return *geometry;
    }
    ArrayGeometry g;
    g.level = raidLevel == 1 ? ArrayLevel::Raid5 : ArrayLevel::Raid0;
    g.layout = parityLayout;
    g.blockSectors = blockSectors;
    g.memberCount = memberCount;
    const std::uint64_t size = memberSectors > 0 ? static_cast<std::uint64_t>(memberSectors) : 0;
    for (int slot = 0; slot < memberCount && slot < kMaxMembers; ++slot) {
        MemberExtent& extent = g.members[slot];
        extent.dataStart = dataStartSector;
        // Clamped to 0 when the data start lies at or past the member end, instead of wrapping the
        // unsigned subtraction.
        extent.dataSectors = size > dataStartSector ? size - dataStartSector : 0;
        // Every member holds at least the smallest member's sectors.
        extent.deviceSectors = size;
    }
    g.imageSectors = DerivedImageSectors(g);
    return g;
}

MemberMask ArrangementJob::AbsentMembers() const {
    MemberMask mask = 0;
    for (int slot = 0; slot < memberCount && slot < kMaxMembers; ++slot) {
        // Each blank slot sets its bit: blank slots 0 and 2 give mask 0b101.
        if (members[slot] == kBlankMember) {
            mask |= MemberMask{1} << slot;
        }
    }
    return mask;
}

std::int64_t ArrangementJob::ImageBytes() const {
    return static_cast<std::int64_t>(Geometry().imageSectors * kSectorBytes);
}

void ArrangementJob::Pause() {
    pauseRequested.store(1);
}

void ArrangementJob::Resume() {
    pauseRequested.store(0);
    pauseRequested.notify_all();
}

void ArrangementJob::WaitWhilePaused() const {
    // The loop rechecks the flag after each wake, since wait may return spuriously or Pause may
    // run again first.
    while (pauseRequested.load() != 0)
        pauseRequested.wait(1);
}

} // namespace orvane
