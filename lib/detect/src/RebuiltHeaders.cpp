#include "orvane/detect/RebuiltHeaders.h"

#include "orvane/detect/VolumeView.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace orvane::detect {

namespace {

// Placings tried at most per data start: every one up to seven members present (a RAID 6 of
// nine), a few hundred thousand rebuilt sectors in all.
constexpr std::uint64_t kMostPlacings = 40320;

// The kinds of run the area before an array's data is made of: zeros, one byte value repeated,
// random bytes (most byte values present), or one pattern in which only a few bytes change (a
// filler that numbers its sectors).
enum class RunKind { Zeros, Repeated, Random, Pattern };

bool Uniform(const std::byte* sector) {
    return std::all_of(sector, sector + 512, [&](std::byte b) { return b == sector[0]; });
}

bool RandomBytes(const std::byte* sector) {
    std::array<bool, 256> present{};
    int distinct = 0;
    for (int i = 0; i < 512 && distinct < 160; ++i) {
        bool& seen = present[std::to_integer<std::size_t>(sector[i])];
        distinct += seen ? 0 : 1;
        seen = true;
    }
    return distinct >= 160;
}

RunKind KindOf(const std::byte* sector) {
    if (Uniform(sector)) {
        return sector[0] == std::byte{0} ? RunKind::Zeros : RunKind::Repeated;
    }
    return RandomBytes(sector) ? RunKind::Random : RunKind::Pattern;
}

// Whether `sector` carries on the run of `kind` that `first` began.
bool CarriesOn(RunKind kind, const std::byte* first, const std::byte* sector) {
    switch (kind) {
    case RunKind::Zeros:
        return sector[0] == std::byte{0} && Uniform(sector);
    case RunKind::Repeated:
        return sector[0] != std::byte{0} && Uniform(sector);
    case RunKind::Random:
        return RandomBytes(sector);
    case RunKind::Pattern:
        break;
    }
    int differing = 0;
    for (int i = 0; i < 512 && differing <= 64; ++i) {
        differing += first[i] != sector[i] ? 1 : 0;
    }
    return differing <= 64;
}

// Where the array's data may start when no table says: the area before it is mostly one kind
// throughout (zeros, one byte repeated, random bytes, a filler), and the data breaks that run at
// the same sector on every member. Gives the first sector any member holds data in (the runs of
// zeros) and each sector where the runs of two or more members end together.
std::vector<std::uint64_t> PrefixEnds(const SampleSet& samples, int memberCount) {
    if (samples.Spans().empty() || samples.Spans().front().firstSector != 0) {
        return {};
    }
    std::vector<std::uint64_t> ends;
    std::uint64_t firstWritten = ~std::uint64_t{0};
    for (int m = 0; m < memberCount; ++m) {
        // The sectors this member's sample holds: a member may be shorter than the span.
        const SampleBuffer& sample = samples.SpanBytes(m, 0);
        const std::uint64_t sectors =
            std::min<std::uint64_t>(samples.Spans().front().sectorCount, sample.size() / 512);
        if (sectors == 0) {
            continue;
        }
        const std::byte* bytes = sample.data();
        const RunKind kind = KindOf(bytes);
        std::uint64_t end = 1;
        while (end < sectors && CarriesOn(kind, bytes, bytes + end * 512)) {
            ++end;
        }
        if (end < sectors) {
            ends.push_back(end);
        }
        const std::byte* last = bytes + sectors * 512;
        const std::byte* at =
            std::find_if(bytes, last, [](std::byte b) { return b != std::byte{0}; });
        if (at != last) {
            firstWritten = std::min(firstWritten, static_cast<std::uint64_t>(at - bytes) / 512);
        }
    }
    std::sort(ends.begin(), ends.end());
    std::vector<std::uint64_t> shared;
    for (std::size_t i = 1; i < ends.size(); ++i) {
        if (ends[i] == ends[i - 1] && (shared.empty() || shared.back() != ends[i])) {
            shared.push_back(ends[i]);
        }
    }
    if (firstWritten != ~std::uint64_t{0}) {
        shared.push_back(firstWritten);
    }
    return shared;
}

// n!, or `limit` + 1 once it passes limit (31! does not fit in 64 bits).
std::uint64_t FactorialUpTo(int n, std::uint64_t limit) {
    std::uint64_t f = 1;
    for (int i = 2; i <= n; ++i) {
        f *= static_cast<std::uint64_t>(i);
        if (f > limit) {
            return limit + 1;
        }
    }
    return f;
}

// The volume's first four sectors through `reading` hold a header: a boot sector or XFS
// superblock in sector 0, an ext superblock from byte 1024. Sector 0 and 2 are rebuilt first,
// as most placings hold neither magic number.
std::optional<FilesystemHeaders> HeadersThrough(const SampleSet& samples, int memberCount,
                                                const Candidate& reading) {
    const VolumeView view(samples, memberCount, reading);
    std::byte start[4 * 512];
    if (!view.Read(0, 512, start) || !view.Read(1024, 512, start + 1024)) {
        return std::nullopt;
    }
    const ondisk::ByteView first(start, 512);
    const ondisk::ByteView ext(start + 1024, 512);
    const bool boot = first.U8(510) == 0x55 && first.U8(511) == 0xAA;
    if (!boot && !first.Equals(0, "XFSB") && ext.Le16(0x38) != 0xEF53) {
        return std::nullopt;
    }
    if (!view.Read(512, 512, start + 512) || !view.Read(1536, 512, start + 1536)) {
        return std::nullopt;
    }
    FilesystemHeaders headers = HeadersAtVolumeStart(ondisk::ByteView(start, sizeof start));
    return Empty(headers) ? std::nullopt : std::optional{std::move(headers)};
}

} // namespace

std::optional<RebuiltHeaders> RebuildHeaders(const SampleSet& samples, int memberCount,
                                             std::vector<std::uint64_t> dataStarts,
                                             const SearchLimits& limits) {
    if (limits.level && *limits.level != 6) {
        return std::nullopt;
    }
    const std::vector<std::uint64_t> ends = PrefixEnds(samples, memberCount);
    dataStarts.insert(dataStarts.end(), ends.begin(), ends.end());
    std::sort(dataStarts.begin(), dataStarts.end());
    dataStarts.erase(std::unique(dataStarts.begin(), dataStarts.end()), dataStarts.end());
    const int n = memberCount;
    for (const int slots : {n + 1, n + 2}) {
        // No reading is wider than an array can be, absent slots counted.
        if (slots < 4 || slots > kMaxMembers ||
            (limits.membersExpected && *limits.membersExpected != slots)) {
            continue;
        }
        // Row 0 as right-asymmetric lays it: P in slot 0, Q in 1, the first data block in 2.
        // That block is absent (a member holding it would show the header itself); with two
        // absent, so is one other slot.
        std::vector<int> others;
        for (int slot = 0; slot < slots; ++slot) {
            others.push_back(slot != 2 ? slot : -1);
        }
        std::erase(others, -1);
        const std::size_t otherAbsent = slots - n - 1;
        if (FactorialUpTo(n, kMostPlacings) * (otherAbsent > 0 ? others.size() : 1) >
            kMostPlacings) {
            continue;
        }
        for (std::size_t pick = 0; pick < (otherAbsent > 0 ? others.size() : 1); ++pick) {
            std::vector<int> free;
            for (std::size_t i = 0; i < others.size(); ++i) {
                if (otherAbsent == 0 || i != pick) {
                    free.push_back(others[i]);
                }
            }
            std::vector<int> members(static_cast<std::size_t>(n));
            std::iota(members.begin(), members.end(), 0);
            do {
                if (limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed) != 0) {
                    return std::nullopt;
                }
                Candidate reading;
                reading.level = 6;
                reading.layout = ParityLayout::RightAsymmetric;
                reading.blockSectors = 8;
                reading.order.assign(static_cast<std::size_t>(slots), -1);
                for (std::size_t i = 0; i < free.size(); ++i) {
                    reading.order[static_cast<std::size_t>(free[i])] = members[i];
                }
                for (const std::uint64_t dataStart : dataStarts) {
                    reading.dataStart = dataStart;
                    if (auto headers = HeadersThrough(samples, memberCount, reading)) {
                        return RebuiltHeaders{std::move(*headers), reading};
                    }
                }
            } while (std::next_permutation(members.begin(), members.end()));
        }
    }
    return std::nullopt;
}

} // namespace orvane::detect
