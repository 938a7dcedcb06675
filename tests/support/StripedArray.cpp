/*
 * Turns a test image into member image files and describes them in a job. The constructor pads the
 * image to whole rows (or, for a linear array, to the sum of the spans) and splits it with
 * StripeMembers. It then writes each member as memberN.img in the folder and records each member's
 * file size and data size. FillJob and FillJobAbsent later copy the geometry, the paths and those
 * sizes into an ArrangementJob, so they rely on the constructor having written every member first.
 */
#include "StripedArray.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace orvane::test {

namespace {

// Writes the member's bytes at their offset; what lies before stays a hole of zeros.
void WriteMember(const std::string& path, const StripedMember& member) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The file is sized first, so the area before the member's offset and any bytes past its data
    // read back as zeros without being written.
    bool ok = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(member.Size())) == 0;
    std::size_t done = 0;
    while (ok && done < member.bytes.size()) {
        const ssize_t n = ::pwrite(fd, member.bytes.data() + done, member.bytes.size() - done,
                                   static_cast<off_t>(member.offset + done));
        // A short pwrite continues from where it stopped; a zero or negative return ends the loop
        // and leads to the abort below.
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    if (fd < 0 || ::close(fd) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

} // namespace

StripedArray::StripedArray(const TempFolder& folder, const StripeGeometry& geometry,
                           const std::vector<std::byte>& image, std::uint64_t trailingSectors)
    : geometry_(geometry), image_(image) {
    if (LevelOf(geometry) != ArrayLevel::Linear) {
        const std::size_t rowBytes = RowDataSectors(geometry) * kSectorBytes;
        // Rounds up to whole rows: with rows of 3072 bytes, an image of 5000 bytes becomes 6144.
        image_.resize((image.size() + rowBytes - 1) / rowBytes * rowBytes);
    } else {
        std::uint64_t total = 0;
        for (std::uint64_t sectors : geometry.spanSectors) {
            total += sectors;
        }
        // A linear array takes exactly the spans' total, so the image is cut or padded with zeros
        // to that size.
        image_.resize(total * kSectorBytes);
    }
    const auto members = StripeMembers(image_, geometry, trailingSectors);
    for (std::size_t m = 0; m < members.size(); ++m) {
        paths_.push_back(folder.File("member" + std::to_string(m + 1) + ".img"));
        WriteMember(paths_.back(), members[m]);
        sizes_.push_back(members[m].Size() / kSectorBytes);
        dataSizes_.push_back(members[m].dataSectors);
    }
    // The job is given the smallest member size as the size of every member.
    memberSectors_ = static_cast<std::int64_t>(*std::min_element(sizes_.begin(), sizes_.end()));
}

void StripedArray::FillJob(ArrangementJob& job, int missingSlot) const {
    // A missingSlot of 2 gives the mask 0b100; -1 gives an empty mask.
    FillJobAbsent(job, missingSlot >= 0 ? MemberMask{1} << missingSlot : 0);
}

void StripedArray::FillJobAbsent(ArrangementJob& job, MemberMask absentMask) const {
    const ArrayLevel level = LevelOf(geometry_);
    const bool parity =
        level == ArrayLevel::Raid4 || level == ArrayLevel::Raid5 || level == ArrayLevel::Raid6;
    job.raidLevel = parity ? 1 : 0;
    // layoutKind is 1 only for LeftAsymmetric; every other layout gives 0.
    job.layoutKind = geometry_.layout == ParityLayout::LeftAsymmetric ? 1 : 0;
    job.parityLayout = geometry_.layout;
    job.memberCount = static_cast<std::uint16_t>(geometry_.memberCount);
    job.blockSectors = geometry_.blockSectors;
    job.dataStartSector = geometry_.dataStartSector;
    for (int slot = 0; slot < geometry_.memberCount; ++slot) {
        job.members[slot] =
            (absentMask >> slot) & 1u ? kBlankMember : static_cast<std::uint16_t>(slot);
        job.devicePaths[slot] = paths_[slot];
    }
    job.memberSectors = memberSectors_;
    job.stopRequested = 0;
    // Cleared so that a job reused from an earlier fill carries no stale geometry past the early
    // return below.
    job.geometry.reset();
    if (!geometry_.level) {
        return; // the window's RAID 0 or RAID 5: the job's own fields say it all
    }
    ArrayGeometry g;
    g.level = level;
    // RAID 4 is always described with parity on the last member, whatever layout the geometry
    // names.
    g.layout = level == ArrayLevel::Raid4 ? ParityLayout::ParityLast : geometry_.layout;
    g.nearCopies = geometry_.nearCopies;
    g.farCopies = geometry_.farCopies;
    g.offsetCopies = geometry_.offsetCopies;
    g.blockSectors = geometry_.blockSectors;
    g.parityDelay = geometry_.parityDelay;
    g.memberCount = geometry_.memberCount;
    for (int m = 0; m < geometry_.memberCount; ++m) {
        g.members[m].dataStart = DataStartOf(geometry_, m);
        g.members[m].dataSectors = dataSizes_[m];
        g.members[m].deviceSectors = sizes_[m];
    }
    g.imageSectors = image_.size() / kSectorBytes;
    job.geometry = g;
}

} // namespace orvane::test
