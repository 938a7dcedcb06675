#include "orvane/geometry/ParityXor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvane {

namespace {

// 64-bit words through memcpy: no alignment or aliasing assumption, and the compiler turns
// each loop into vector loads, XORs and stores.
void XorInto(std::byte* __restrict target, const std::byte* __restrict source, std::size_t length) {
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        std::uint64_t t[8];
        std::uint64_t s[8];
        std::memcpy(t, target + i, 64);
        std::memcpy(s, source + i, 64);
        for (int w = 0; w < 8; ++w) {
            t[w] ^= s[w];
        }
        std::memcpy(target + i, t, 64);
    }
    for (; i < length; ++i) {
        target[i] ^= source[i];
    }
}

} // namespace

void XorSources(std::byte* target, const std::byte* const* sources, int sourceCount,
                std::size_t length) {
    // Strips of 4 KiB: the strip of the target stays in cache while every source is folded in.
    constexpr std::size_t kStrip = 4096;
    for (std::size_t at = 0; at < length; at += kStrip) {
        const std::size_t n = std::min(kStrip, length - at);
        if (sourceCount == 0) {
            std::memset(target + at, 0, n);
            continue;
        }
        if (sources[0] != target) {
            std::memmove(target + at, sources[0] + at, n);
        }
        for (int s = 1; s < sourceCount; ++s) {
            XorInto(target + at, sources[s] + at, n);
        }
    }
}

} // namespace orvane
