#include "StripedArray.h"

namespace orvane::test {

StripedArray::StripedArray(const TempFolder& folder, const StripeGeometry& geometry,
                           const std::vector<std::byte>& image, std::uint64_t trailingSectors)
    : geometry_(geometry), image_(image) {
    const std::size_t rowBytes =
        std::size_t{geometry.blockSectors} * kSectorBytes * DataMembersPerRow(geometry);
    image_.resize((image.size() + rowBytes - 1) / rowBytes * rowBytes);
    const auto members = StripeImage(image_, geometry, trailingSectors);
    for (std::size_t m = 0; m < members.size(); ++m) {
        paths_.push_back(folder.File("member" + std::to_string(m + 1) + ".img"));
        WriteWholeFile(paths_.back(), members[m]);
    }
    memberSectors_ = static_cast<std::int64_t>(members[0].size() / kSectorBytes);
}

void StripedArray::FillJob(ArrangementJob& job, int missingSlot) const {
    job.raidLevel = static_cast<std::uint16_t>(geometry_.raidLevel);
    job.layoutKind = geometry_.layout == ParityLayout::LeftAsymmetric ? 1 : 0;
    job.parityLayout = geometry_.layout;
    job.memberCount = static_cast<std::uint16_t>(geometry_.memberCount);
    job.blockSectors = geometry_.blockSectors;
    job.dataStartSector = geometry_.dataStartSector;
    for (int slot = 0; slot < geometry_.memberCount; ++slot) {
        job.members[slot] = slot == missingSlot ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = paths_[slot];
    }
    job.memberSectors = memberSectors_;
    job.stopRequested = 0;
}

} // namespace orvane::test
