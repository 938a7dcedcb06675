#pragma once

#include "ArrayStriper.h"
#include "TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

// A known image striped into member image files inside a test's folder (sparse before each
// member's data start), and the job that describes the array.
class StripedArray {
public:
    StripedArray(const TempFolder& folder, const StripeGeometry& geometry,
                 const std::vector<std::byte>& image, std::uint64_t trailingSectors = 0);

    const std::vector<std::string>& MemberPaths() const { return paths_; }
    // The smallest member's size.
    std::int64_t MemberSectors() const { return memberSectors_; }
    // The image padded with zeros to whole rows: what a walk of the array writes.
    const std::vector<std::byte>& Image() const { return image_; }
    const StripeGeometry& Geometry() const { return geometry_; }

    // Describes the array in job: geometry, one disk number per slot (kBlankMember for
    // missingSlot, -1 for none), the device paths and the member size. The window's kinds
    // (RAID 0 and RAID 5 given by raidLevel) fill the job's own fields only; every other kind
    // also sets job.geometry, built from this array's description.
    void FillJob(ArrangementJob& job, int missingSlot = -1) const;
    // The same with every slot of absentMask absent.
    void FillJobAbsent(ArrangementJob& job, MemberMask absentMask) const;

private:
    StripeGeometry geometry_;
    std::vector<std::string> paths_;
    std::vector<std::byte> image_;
    std::vector<std::uint64_t> sizes_;     // sectors of each member file
    std::vector<std::uint64_t> dataSizes_; // sectors of each member's data area
    std::int64_t memberSectors_ = 0;
};

} // namespace orvane::test
