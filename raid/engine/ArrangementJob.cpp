/*
 * Small helpers of the job: layout choice, device lookup by disk number, data members per row,
 * total size, and the one process-wide job.
 */
#include "ArrangementJob.h"

namespace orvane {

ParityLayout LayoutForKind(std::uint16_t layoutKind) {
    // Any kind other than 1, unknown values included, gives left-symmetric.
    return layoutKind == 1 ? ParityLayout::LeftAsymmetric : ParityLayout::LeftSymmetric;
}

const std::string& ArrangementJob::DevicePath(std::uint16_t diskNumber) const {
    // A static empty string keeps the returned reference valid for out-of-range numbers.
    static const std::string none;
    return diskNumber < kMaxMembers ? devicePaths[diskNumber] : none;
}

int ArrangementJob::DataMembersPerRow() const {
    // RAID 5 gives one block per row to parity: 4 members carry 3 data blocks.
    return raidLevel == 1 ? memberCount - 1 : memberCount;
}

std::int64_t ArrangementJob::TotalBytes() const {
    // Widening to 64 bits before multiplying keeps large disks from overflowing int.
    return std::int64_t{DataMembersPerRow()} * memberSectors * kSectorBytes;
}

ArrangementJob& TheJob() {
    static ArrangementJob job;
    return job;
}

} // namespace orvane
