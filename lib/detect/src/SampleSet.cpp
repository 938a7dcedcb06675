/*
 * Plans which member sector spans to sample within a byte budget, reads those spans from every
 * member in parallel, and answers sector lookups through At. data_ holds, for each member, one
 * buffer per span in spans_ order. At depends on spans_ being sorted and non-overlapping, which
 * PlanSpans ensures. AddXorMember appends a member that is the XOR of all the others, and
 * RemoveMember drops it before removing a real member. SetMembers replaces everything with whole
 * in-memory members.
 */
#include "orvane/detect/SampleSet.h"

#include "orvane/io/MemberDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace orvane::detect {

namespace {

// 2048 sectors of 512 bytes make 1 MiB; the head is 160 MiB, and each device read asks for at most
// 8 MiB.
constexpr std::uint64_t kMiBSectors = 2048;
constexpr std::uint64_t kHeadSectors = 160 * kMiBSectors;
constexpr std::uint32_t kReadSectors = 8 * kMiBSectors;

} // namespace

std::vector<SampleSpan> SampleSet::PlanSpans(std::uint64_t memberSectors, std::uint64_t budgetBytes,
                                             std::vector<std::uint64_t> areaStarts) {
    // The budget is counted in sectors. If the whole member fits, it is read as one span.
    const std::uint64_t budget = budgetBytes / 512;
    if (memberSectors <= budget) {
        return {{0, memberSectors}};
    }
    // The head comes first: data starts up to 264192 sectors and the volume's first rows
    // behind them decide most arrays; the windows spread over the rest take what is left.
    const std::uint64_t head = std::min(kHeadSectors, budget * 7 / 8);
    // The heads: the member's own, and one at each partition start beyond it, in equal parts
    // (the member's own keeps at least a fifth: tables and metadata sit there).
    std::sort(areaStarts.begin(), areaStarts.end());
    std::vector<std::uint64_t> starts;
    for (std::uint64_t start : areaStarts) {
        // Starts are rounded down to a MiB. Only starts past the head and at least 1 MiB before
        // the member's end are kept, each one greater than the last (so duplicates left by
        // rounding go), and at most four of them.
        start = start / kMiBSectors * kMiBSectors;
        if (start >= head && start + kMiBSectors < memberSectors &&
            (starts.empty() || start > starts.back()) && starts.size() < 4) {
            starts.push_back(start);
        }
    }
    std::vector<SampleSpan> heads;
    if (starts.empty()) {
        heads.push_back({0, head});
    } else {
        // Example: head 327680 with two starts gives own = 65536 and each = (327680 - 65536) / 2 =
        // 131072, both whole MiBs.
        const std::uint64_t own = head / 5 / kMiBSectors * kMiBSectors;
        const std::uint64_t each = (head - own) / starts.size() / kMiBSectors * kMiBSectors;
        heads.push_back({0, own});
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1] : memberSectors;
            // A partition head is cut at the next start or at the member's end, so heads never
            // overlap each other.
            heads.push_back({starts[i], std::min(each, next - starts[i])});
        }
    }
    std::uint64_t headTotal = 0;
    for (const SampleSpan& h : heads) {
        headTotal += h.sectorCount;
    }
    std::vector<SampleSpan> spans;
    const std::uint64_t tailStart = memberSectors - kMiBSectors;
    // One MiB is kept back for the tail. Example: a budget of 4194304 sectors with headTotal
    // 327680 gives 3866624 / 2048 - 1 = 1887 windows.
    const std::uint64_t windows =
        budget > headTotal + kMiBSectors ? (budget - headTotal) / kMiBSectors - 1 : 0;
    std::vector<SampleSpan> all = heads;
    const std::uint64_t room = tailStart > head ? tailStart - head : 0;
    for (std::uint64_t w = 0; w < windows && room > 0; ++w) {
        // Windows are spaced evenly between the head and the tail, at room·(w+1)/(windows+1) past
        // the head, then rounded down to a MiB.
        std::uint64_t start = head + room * (w + 1) / (windows + 1);
        all.push_back({start / kMiBSectors * kMiBSectors, kMiBSectors});
    }
    all.push_back({tailStart, memberSectors - tailStart});
    // When two spans start at the same sector, the longer one sorts first, so the shorter is the
    // one dropped below.
    std::sort(all.begin(), all.end(), [](const SampleSpan& a, const SampleSpan& b) {
        return a.firstSector != b.firstSector ? a.firstSector < b.firstSector
                                              : a.sectorCount > b.sectorCount;
    });
    // Spans in order, none overlapping another: a window that falls into a head is dropped.
    for (const SampleSpan& span : all) {
        const std::uint64_t end =
            spans.empty() ? 0 : spans.back().firstSector + spans.back().sectorCount;
        // A span that starts inside the last kept span is dropped whole, even if it reaches past
        // that span's end.
        if (!spans.empty() && span.firstSector < end) {
            continue;
        }
        spans.push_back(span);
    }
    return spans;
}

// Returns an empty string on success, or "path: error" for the first member that fails to open; no
// reading starts until every member is open. Each thread writes only its own data_[m], and the
// shared byte count is atomic.
std::string SampleSet::Read(const std::vector<std::string>& paths,
                            const std::vector<SampleSpan>& spans, DetectJob* job) {
    spans_ = spans;
    data_.clear();
    data_.resize(paths.size());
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
                // A stopped read leaves the spans not reached empty: nothing looks at them.
                if (job != nullptr && job->Stopping()) {
                    // The empty buffer keeps this member's span indexes aligned with spans_.
                    spansOut.emplace_back();
                    continue;
                }
                SampleBuffer bytes(span.sectorCount * 512);
                for (std::uint64_t done = 0; done < span.sectorCount;) {
                    if (job != nullptr && job->Stopping()) {
                        // A stop inside a span still stores the buffer; the sectors not read stay
                        // zero from the anonymous mapping.
                        break;
                    }
                    const auto count = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(kReadSectors, span.sectorCount - done));
                    SpanRead result;
                    devices[m].ReadSpan(span.firstSector + done, count, bytes.data() + done * 512,
                                        result);
                    // total counts only the sectors the device reported present, while
                    // job->bytesRead counts every sector requested.
                    total += std::uint64_t{result.presentSectors} * 512;
                    if (job != nullptr) {
                        job->bytesRead += std::uint64_t{count} * 512;
                    }
                    done += count;
                }
                spansOut.push_back(std::move(bytes));
            }
        });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    // Read only after every reader has joined.
    bytesRead_ = total;
    return {};
}

// The XOR member is dropped first because it was computed from every member, including the one
// being removed. An index out of range removes nothing more.
void SampleSet::RemoveMember(int member) {
    if (xorMember_) {
        data_.pop_back();
        xorMember_ = false;
    }
    if (member >= 0 && member < static_cast<int>(data_.size())) {
        data_.erase(data_.begin() + member);
    }
}

void SampleSet::AddXorMember() {
    // Does nothing if an XOR member is already there or there are no members.
    if (xorMember_ || data_.empty()) {
        return;
    }
    std::vector<SampleBuffer> sum;
    for (const SampleBuffer& first : data_[0]) {
        sum.emplace_back(first.size());
        if (first.size() > 0) {
            std::memcpy(sum.back().data(), first.data(), first.size());
        }
    }
    // Each later member's buffer for the same span is XORed in 8 bytes at a time. The sizes are
    // multiples of 512, so the words cover every byte.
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

// upper_bound finds the first span that starts after `sector`, so the span before it is the only
// one that can hold `sector`. Example: spans starting at 0 and 400000, sector 100 → step back to
// span 0. The lookup returns null if any of the `count` sectors lies past that span's end, so a
// result never crosses two spans.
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

// Counts sectors per member, not across all members.
std::uint64_t SampleSet::SampledSectors() const {
    std::uint64_t total = 0;
    for (const SampleSpan& span : spans_) {
        total += span.sectorCount;
    }
    return total;
}

// Every member is cut to the shortest member's whole sectors and held as one span from sector 0.
// bytesRead_ is added to, not reset.
void SampleSet::SetMembers(std::vector<std::vector<std::byte>> members) {
    std::uint64_t sectors = ~std::uint64_t{0};
    for (const auto& member : members) {
        sectors = std::min<std::uint64_t>(sectors, member.size() / 512);
    }
    spans_ = {{0, sectors}};
    data_.clear();
    for (const auto& member : members) {
        SampleBuffer bytes(sectors * 512);
        if (bytes.size() > 0) {
            std::memcpy(bytes.data(), member.data(), bytes.size());
        }
        bytesRead_ += bytes.size();
        data_.emplace_back();
        data_.back().push_back(std::move(bytes));
    }
    xorMember_ = false;
}

} // namespace orvane::detect
