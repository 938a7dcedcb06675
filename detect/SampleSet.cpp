/*
 * Plans which sectors of each member to sample, reads them in parallel and serves them to the
 * detectors by member and sector. Every member is sampled over the same spans and stored in data_
 * as one buffer per span, so At finds a sector with one binary search over spans_ and can then
 * index any member. AddXorMember appends the XOR of all members as one more member, and SetMembers
 * replaces everything with in-memory members sampled in full.
 */
#include "SampleSet.h"

#include "engine/MemberDevice.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace orvane::detect {

namespace {

// 2048 sectors of 512 bytes make one MiB; heads are at most 160 MiB and reads go in 8 MiB chunks.
constexpr std::uint64_t kMiBSectors = 2048;
constexpr std::uint64_t kHeadSectors = 160 * kMiBSectors;
constexpr std::uint32_t kReadSectors = 8 * kMiBSectors;

} // namespace

// When the member exceeds the budget, the plan is a head of at most 160 MiB and five eighths of
// the budget, then one-MiB windows spread evenly up to the tail, then the last MiB. A 256 MiB
// budget gives a 160 MiB head and 96 - 1 = 95 windows, one MiB being kept for the tail.
std::vector<SampleSpan> SampleSet::PlanSpans(std::uint64_t memberSectors,
                                             std::uint64_t budgetBytes) {
    const std::uint64_t budget = budgetBytes / 512;
    if (memberSectors <= budget) {
        return {{0, memberSectors}};
    }
    std::vector<SampleSpan> spans;
    const std::uint64_t head = std::min(kHeadSectors, budget * 5 / 8);
    spans.push_back({0, head});
    const std::uint64_t tailStart = memberSectors - kMiBSectors;
    const std::uint64_t windows = (budget - head) / kMiBSectors - 1;
    if (windows > 0 && tailStart > head + kMiBSectors) {
        const std::uint64_t room = tailStart - head;
        for (std::uint64_t w = 0; w < windows; ++w) {
            std::uint64_t start = head + room * (w + 1) / (windows + 1);
            // Each window is rounded down to a MiB boundary and dropped if it would overlap the
            // previous span or the tail, so spans stay sorted and disjoint, as At needs.
            start = start / kMiBSectors * kMiBSectors;
            if (start >= spans.back().firstSector + spans.back().sectorCount &&
                start + kMiBSectors <= tailStart) {
                spans.push_back({start, kMiBSectors});
            }
        }
    }
    if (tailStart >= spans.back().firstSector + spans.back().sectorCount) {
        spans.push_back({tailStart, memberSectors - tailStart});
    }
    return spans;
}

// Opens every member before any read and returns the first failure as the path and message. Then
// one thread per member fills only its own data_ entry, which is sized beforehand so no thread
// resizes shared state. total counts only sectors reported present. Returns an empty string on
// success.
std::string SampleSet::Read(const std::vector<std::string>& paths,
                            const std::vector<SampleSpan>& spans) {
    spans_ = spans;
    data_.assign(paths.size(), {});
    std::vector<MemberDevice> devices(paths.size());
    for (std::size_t m = 0; m < paths.size(); ++m) {
        std::string error = devices[m].Open(paths[m], static_cast<int>(m));
        if (!error.empty()) {
            return paths[m] + ": " + error;
        }
    }
    std::atomic<std::uint64_t> total{0};
    std::vector<std::thread> readers;
    for (std::size_t m = 0; m < paths.size(); ++m) {
        readers.emplace_back([&, m] {
            auto& spansOut = data_[m];
            for (const SampleSpan& span : spans_) {
                std::vector<std::byte> bytes(span.sectorCount * 512);
                for (std::uint64_t done = 0; done < span.sectorCount;) {
                    const auto count = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(kReadSectors, span.sectorCount - done));
                    SpanRead result;
                    devices[m].ReadSpan(span.firstSector + done, count, bytes.data() + done * 512,
                                        result);
                    total += std::uint64_t{result.presentSectors} * 512;
                    done += count;
                }
                spansOut.push_back(std::move(bytes));
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    bytesRead_ = total;
    return {};
}

// Does nothing after the first call. Works span by span in 64-bit words, which covers every byte
// since each span is a whole number of 512-byte sectors. The result becomes the last member.
void SampleSet::AddXorMember() {
    if (xorMember_ || data_.empty()) {
        return;
    }
    std::vector<std::vector<std::byte>> sum = data_[0];
    for (std::size_t m = 1; m < data_.size(); ++m) {
        for (std::size_t s = 0; s < sum.size(); ++s) {
            auto* out = reinterpret_cast<std::uint64_t*>(sum[s].data());
            const auto* in = reinterpret_cast<const std::uint64_t*>(data_[m][s].data());
            const std::size_t words = sum[s].size() / 8;
            for (std::size_t i = 0; i < words; ++i) {
                out[i] ^= in[i];
            }
        }
    }
    data_.push_back(std::move(sum));
    xorMember_ = true;
}

// Returns a pointer only when the whole range lies in one span. With spans at 0 and 327680, sector
// 327700 finds the second span and points 20 sectors into it; a range running past a span's end
// returns null even if the next span continues it.
const std::byte* SampleSet::At(int member, std::uint64_t sector, std::uint64_t count) const {
    if (member < 0 || member >= MemberCount()) {
        return nullptr;
    }
    auto it = std::upper_bound(
        spans_.begin(), spans_.end(), sector,
        [](std::uint64_t s, const SampleSpan& span) { return s < span.firstSector; });
    if (it == spans_.begin()) {
        return nullptr;
    }
    --it;
    if (sector + count > it->firstSector + it->sectorCount) {
        return nullptr;
    }
    const auto span = static_cast<std::size_t>(it - spans_.begin());
    return data_[member][span].data() + (sector - it->firstSector) * 512;
}

std::uint64_t SampleSet::SampledSectors() const {
    std::uint64_t total = 0;
    for (const SampleSpan& span : spans_) {
        total += span.sectorCount;
    }
    return total;
}

void SampleSet::SetMembers(std::vector<std::vector<std::byte>> members) {
    // Every member is cut to the shortest one's whole sectors, forming a single span from sector
    // 0.
    std::uint64_t sectors = ~std::uint64_t{0};
    for (const auto& member : members) {
        sectors = std::min<std::uint64_t>(sectors, member.size() / 512);
    }
    spans_ = {{0, sectors}};
    data_.clear();
    for (auto& member : members) {
        member.resize(sectors * 512);
        bytesRead_ += member.size();
        data_.push_back({std::move(member)});
    }
    xorMember_ = false;
}

} // namespace orvane::detect
