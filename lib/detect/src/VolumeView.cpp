#include "orvane/detect/VolumeView.h"

#include "orvane/geometry/RowAssembler.h"
#include "orvane/geometry/RowSource.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace orvane::detect {

namespace {
constexpr std::uint64_t kSector = 512;

// The member blocks of one row as the samples hold them, copied out (the assembly may rebuild
// into them); an absent member's blocks are erased. `complete` falls where a block the
// assembly asks for was not read.
class SampleRowSource : public RowSource {
public:
    SampleRowSource(const SampleSet& samples, const Candidate& candidate, std::uint64_t rowSector)
        : samples_(samples), candidate_(candidate), rowSector_(rowSector) {}

    BlockView Block(const BlockCopy& where, std::uint32_t first, std::uint32_t count) override {
        const int member = candidate_.order[where.member];
        if (member < 0) {
            return {};
        }
        const std::byte* at =
            samples_.At(member, candidate_.DataStartOf(where.member) + rowSector_ + first, count);
        copies_.emplace_back(std::size_t{count} * kSector);
        if (at == nullptr) {
            complete = false;
        } else {
            std::memcpy(copies_.back().data(), at, copies_.back().size());
        }
        return {copies_.back().data(), nullptr};
    }

    bool complete = true;

private:
    const SampleSet& samples_;
    const Candidate& candidate_;
    std::uint64_t rowSector_;
    std::deque<std::vector<std::byte>> copies_;
};
} // namespace

VolumeView::VolumeView(const SampleSet& samples, int memberCount, const Candidate& candidate)
    : samples_(samples), members_(memberCount), candidate_(candidate),
      mapping_(candidate.Mapping()),
      xorReadsAbsent_(samples.HasXorMember() && samples.MemberCount() == memberCount + 1 &&
                      candidate.dataStarts.empty() &&
                      std::count(candidate.order.begin(), candidate.order.end(), -1) == 1) {}

int VolumeView::FirstWantedSlot() const {
    return firstUnsettled_;
}

bool VolumeView::ReadSector(std::uint64_t volumeSector, std::byte* out) const {
    const std::uint32_t block = candidate_.blockSectors;
    const std::uint64_t blockIndex = volumeSector / block;
    const auto dataPerRow = static_cast<std::uint64_t>(
        candidate_.Slots() - ParityBlocksPerRow(mapping_.Geometry().level));
    const std::uint64_t row = blockIndex / dataPerRow;
    const int dataIndex = static_cast<int>(blockIndex % dataPerRow);
    // Sector offset in the row's blocks; each slot adds its own data start.
    const std::uint64_t inRow = row * block + volumeSector % block;
    const RowPlan plan = mapping_.Plan(row);
    const int slot = plan.DataMember(dataIndex);
    const int member = candidate_.order[slot];
    if (member == kUnsettled) {
        firstUnsettled_ = firstUnsettled_ < 0 ? slot : firstUnsettled_;
        return false;
    }
    if (member >= 0) {
        const std::byte* at = samples_.At(member, candidate_.DataStartOf(slot) + inRow);
        if (at == nullptr) {
            return false;
        }
        std::memcpy(out, at, kSector);
        return true;
    }
    if (plan.redundancy == Redundancy::None) {
        return false;
    }
    // One block absent from a RAID 5 row is the XOR of all members present at that sector,
    // whatever their order: the samples keep that XOR as a member of its own.
    if (xorReadsAbsent_ && plan.qMember < 0) {
        const std::byte* at = samples_.At(members_, candidate_.dataStart + inRow);
        if (at == nullptr) {
            return false;
        }
        std::memcpy(out, at, kSector);
        return true;
    }
    // The absent block rebuilt from the rest of its row by the engine's own row assembly: from
    // P (RAID 5, or RAID 6 with one block gone), or from P and Q together (RAID 6 with two).
    for (int s = 0; s < candidate_.Slots(); ++s) {
        if (candidate_.order[s] == kUnsettled) {
            firstUnsettled_ = firstUnsettled_ < 0 ? s : firstUnsettled_;
            return false;
        }
    }
    SampleRowSource source(samples_, candidate_, row * block);
    RowAssembler assembler;
    const auto sector = static_cast<std::uint32_t>(volumeSector % block);
    assembler.Assemble(plan, source, dataIndex, dataIndex + 1, sector, 1);
    if (!source.complete || !assembler.Lost(dataIndex).empty()) {
        return false;
    }
    std::memcpy(out, assembler.Data(dataIndex), kSector);
    return true;
}

bool VolumeView::Read(std::uint64_t offset, std::size_t length, std::byte* out) const {
    std::byte sector[kSector];
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        if (!ReadSector(at / kSector, sector)) {
            return false;
        }
        const std::size_t from = at % kSector;
        const std::size_t count = std::min<std::size_t>(kSector - from, length - done);
        std::memcpy(out + done, sector + from, count);
        done += count;
    }
    return true;
}

} // namespace orvane::detect
