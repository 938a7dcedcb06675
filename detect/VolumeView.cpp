/*
 * Reads a candidate RAID arrangement's volume out of sampled member sectors, one 512-byte sector
 * at a time. Each volume sector is mapped through the candidate's mapping to a row, a data index
 * and a slot, then read from the sampled member in that slot. A slot that holds no member is
 * rebuilt from the row's other blocks when the row has redundancy, or is taken from the samples'
 * own XOR member. A read that meets an unsettled slot fails and records the first such slot, which
 * FirstWantedSlot reports.
 */
#include "VolumeView.h"

#include <algorithm>
#include <cstring>

namespace orvane::detect {

namespace {
constexpr std::uint64_t kSector = 512;
}

// The XOR shortcut holds only when the samples carry one extra XOR member beyond memberCount, the
// candidate has no per-slot data starts, and exactly one slot of the order is absent (-1).
VolumeView::VolumeView(const SampleSet& samples, int memberCount, const Candidate& candidate)
    : samples_(samples), members_(memberCount), candidate_(candidate),
      mapping_(candidate.Mapping()),
      xorReadsAbsent_(samples.HasXorMember() && samples.MemberCount() == memberCount + 1 &&
                      candidate.dataStarts.empty() &&
                      std::count(candidate.order.begin(), candidate.order.end(), -1) == 1) {}

int VolumeView::FirstWantedSlot() const {
    // A negative value means no read has met an unsettled slot yet; ReadSector keeps only the
    // first slot it meets and never resets it.
    return firstUnsettled_;
}

bool VolumeView::ReadSector(std::uint64_t volumeSector, std::byte* out) const {
    const std::uint32_t block = candidate_.blockSectors;
    const std::uint64_t blockIndex = volumeSector / block;
    const auto dataPerRow = static_cast<std::uint64_t>(
        candidate_.Slots() - ParityBlocksPerRow(mapping_.Geometry().level));
    // Example: 128-sector blocks and 4 slots with one parity block per row give dataPerRow 3;
    // volume sector 1000 is block 7, so row 2, data index 1, and inRow 2 x 128 + 104 = 360.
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
        // The XOR member sits at index members_, just past the real members, and is read at the
        // shared data start.
        const std::byte* at = samples_.At(members_, candidate_.dataStart + inRow);
        if (at == nullptr) {
            return false;
        }
        std::memcpy(out, at, kSector);
        return true;
    }
    // The absent block: the XOR of every other block of its row, P included, Q not.
    std::memset(out, 0, kSector);
    // Only one block per row can be rebuilt here: any other slot that is absent or unreadable
    // fails the read.
    for (int s = 0; s < candidate_.Slots(); ++s) {
        if (s == slot || s == plan.qMember) {
            continue;
        }
        const int m = candidate_.order[s];
        if (m == kUnsettled) {
            firstUnsettled_ = firstUnsettled_ < 0 ? s : firstUnsettled_;
            return false;
        }
        const std::byte* at = m >= 0 ? samples_.At(m, candidate_.DataStartOf(s) + inRow) : nullptr;
        if (at == nullptr) {
            return false;
        }
        for (std::uint64_t i = 0; i < kSector; ++i) {
            out[i] ^= at[i];
        }
    }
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
        // Example: offset 700 and length 100 read sector 1 and copy 100 bytes from byte 188.
        const std::size_t from = at % kSector;
        const std::size_t count = std::min<std::size_t>(kSector - from, length - done);
        std::memcpy(out + done, sector + from, count);
        done += count;
    }
    return true;
}

} // namespace orvane::detect
