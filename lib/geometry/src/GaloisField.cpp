/*
 * Implements byte arithmetic in GF(2^8) under the polynomial 0x11d, plus bulk routines over byte
 * blocks. Single products go through log and exp tables of the generator 2, which are built once
 * on first use. QSyndrome forms the sum of 2^i times source i by Horner's rule, working strip by
 * strip. MulConst and MulConst2 multiply whole blocks by constants through split-nibble tables.
 * The widest SIMD routine the processor runs is chosen on the first call and does whole 16- or
 * 32-byte groups, and the scalar loop finishes the tail.
 */
#include "orvane/geometry/GaloisField.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_GF_X86 1
#endif

namespace orvane::gf {

namespace {

struct Tables {
    std::array<std::uint8_t, 256> log{};
    std::array<std::uint8_t, 510> exp{}; // doubled, so exp[log a + log b] needs no modulo

    // Builds the tables by repeated doubling: x runs 1, 2, 4, … 0x80, then 0x100 ^ 0x11d = 0x1d,
    // so exp[i] = 2^i and log inverts it; log[0] is never set.
    Tables() {
        unsigned x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = static_cast<std::uint8_t>(x);
            exp[i + 255] = static_cast<std::uint8_t>(x);
            log[x] = static_cast<std::uint8_t>(i);
            x <<= 1;
            if (x & 0x100) {
                x ^= 0x11d;
            }
        }
    }
};

const Tables& TheTables() {
    // A function-local static is built once, on first use, and its initialisation is thread-safe
    // in C++11.
    static const Tables tables;
    return tables;
}

// Strips small enough that the target's strip stays in the first-level cache while every
// source is folded in.
constexpr std::size_t kStrip = 4096;

inline std::uint64_t Times2(std::uint64_t x) {
    // Doubles eight packed bytes at once. Masking with 0x7f stops a shifted top bit from carrying
    // into the next byte, and each byte whose top bit was set gets 0x1d, so lane 0x80 becomes
    // 0x1d.
    const std::uint64_t high = x & 0x8080808080808080ull;
    return ((x & 0x7f7f7f7f7f7f7f7full) << 1) ^ ((high >> 7) * 0x1d);
}

// acc = acc x 2 (+ source). Eight words at a time through memcpy, which the compiler turns
// into vector loads and stores.
void Times2Add(std::byte* __restrict acc, const std::byte* __restrict source, std::size_t length) {
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        std::uint64_t a[8];
        std::uint64_t s[8];
        std::memcpy(a, acc + i, 64);
        // A null source stands for a block of zeros, so acc is only doubled.
        if (source != nullptr) {
            std::memcpy(s, source + i, 64);
        } else {
            std::memset(s, 0, 64);
        }
        for (int w = 0; w < 8; ++w) {
            a[w] = Times2(a[w]) ^ s[w];
        }
        std::memcpy(acc + i, a, 64);
    }
    // The last length % 64 bytes are done singly with the same reduction.
    for (; i < length; ++i) {
        const auto a = static_cast<std::uint8_t>(acc[i]);
        std::uint8_t r = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1d : 0));
        if (source != nullptr) {
            r ^= static_cast<std::uint8_t>(source[i]);
        }
        acc[i] = static_cast<std::byte>(r);
    }
}

// Split-nibble tables of a constant: c x v = low[v & 15] ^ high[v >> 4].
struct NibbleTables {
    alignas(16) std::uint8_t low[16];
    alignas(16) std::uint8_t high[16];
};

NibbleTables TablesFor(std::uint8_t c) {
    // Since v = (v & 15) ^ (v & 0xf0) and multiplication distributes over XOR, c·v is the XOR of
    // two lookups; for c = 2, v = 0x13: low[3] = 6, high[1] = 0x20, giving 0x26.
    NibbleTables t{};
    for (int v = 0; v < 16; ++v) {
        t.low[v] = Mul(c, static_cast<std::uint8_t>(v));
        t.high[v] = Mul(c, static_cast<std::uint8_t>(v << 4));
    }
    return t;
}

inline std::uint8_t Apply(const NibbleTables& t, std::uint8_t v) {
    return t.low[v & 15] ^ t.high[v >> 4];
}

// target = a x x (+ b x y when y is not null), from byte `from` on, byte by byte.
void MulScalar(std::byte* target, const std::byte* x, const NibbleTables& a, const std::byte* y,
               const NibbleTables& b, std::size_t from, std::size_t length) {
    // Starts at `from`, so it finishes whatever bytes the vector routine left.
    for (std::size_t i = from; i < length; ++i) {
        std::uint8_t r = Apply(a, static_cast<std::uint8_t>(x[i]));
        if (y != nullptr) {
            r ^= Apply(b, static_cast<std::uint8_t>(y[i]));
        }
        target[i] = static_cast<std::byte>(r);
    }
}

#ifdef ORVANE_GF_X86
// Returns how many leading bytes were done: whole 32-byte groups.
__attribute__((target("avx2"))) std::size_t MulAvx2(std::byte* target, const std::byte* x,
                                                    const NibbleTables& a, const std::byte* y,
                                                    const NibbleTables& b, std::size_t length) {
    const __m256i mask = _mm256_set1_epi8(0x0f);
    // _mm_load_si128 needs the 16-byte alignment NibbleTables declares. The shuffle looks up
    // within each 128-bit lane, so each table is broadcast into both lanes.
    const __m256i aLow =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a.low)));
    const __m256i aHigh =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(a.high)));
    const __m256i bLow =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(b.low)));
    const __m256i bHigh =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(b.high)));
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        const __m256i vx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
        __m256i r = _mm256_xor_si256(
            _mm256_shuffle_epi8(aLow, _mm256_and_si256(vx, mask)),
            _mm256_shuffle_epi8(aHigh, _mm256_and_si256(_mm256_srli_epi64(vx, 4), mask)));
        if (y != nullptr) {
            const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
            r = _mm256_xor_si256(
                r, _mm256_xor_si256(_mm256_shuffle_epi8(bLow, _mm256_and_si256(vy, mask)),
                                    _mm256_shuffle_epi8(
                                        bHigh, _mm256_and_si256(_mm256_srli_epi64(vy, 4), mask))));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), r);
    }
    // i is the largest multiple of 32 not above length, so the scalar loop does the remaining
    // length % 32 bytes.
    return i;
}

__attribute__((target("ssse3"))) std::size_t MulSsse3(std::byte* target, const std::byte* x,
                                                      const NibbleTables& a, const std::byte* y,
                                                      const NibbleTables& b, std::size_t length) {
    const __m128i mask = _mm_set1_epi8(0x0f);
    const __m128i aLow = _mm_load_si128(reinterpret_cast<const __m128i*>(a.low));
    const __m128i aHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(a.high));
    const __m128i bLow = _mm_load_si128(reinterpret_cast<const __m128i*>(b.low));
    const __m128i bHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(b.high));
    std::size_t i = 0;
    for (; i + 16 <= length; i += 16) {
        const __m128i vx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        __m128i r =
            _mm_xor_si128(_mm_shuffle_epi8(aLow, _mm_and_si128(vx, mask)),
                          _mm_shuffle_epi8(aHigh, _mm_and_si128(_mm_srli_epi64(vx, 4), mask)));
        if (y != nullptr) {
            const __m128i vy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
            r = _mm_xor_si128(
                r,
                _mm_xor_si128(_mm_shuffle_epi8(bLow, _mm_and_si128(vy, mask)),
                              _mm_shuffle_epi8(bHigh, _mm_and_si128(_mm_srli_epi64(vy, 4), mask))));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), r);
    }
    return i;
}
#endif

using VectorMul = std::size_t (*)(std::byte*, const std::byte*, const NibbleTables&,
                                  const std::byte*, const NibbleTables&, std::size_t);

// The widest form this processor runs, chosen once.
VectorMul ChooseVectorMul() {
#ifdef ORVANE_GF_X86
    // Processor features are detected here before __builtin_cpu_supports is asked.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) {
        return MulAvx2;
    }
    if (__builtin_cpu_supports("ssse3")) {
        return MulSsse3;
    }
#endif
    // Without a vector routine, MulInto does every byte in MulScalar.
    return nullptr;
}

void MulInto(std::byte* target, const std::byte* x, std::uint8_t a, const std::byte* y,
             std::uint8_t b, std::size_t length) {
    // Chosen on the first call and kept for the life of the process.
    static const VectorMul vector = ChooseVectorMul();
    const NibbleTables ta = TablesFor(a);
    const NibbleTables tb = TablesFor(b);
    // When y is null, tb is still built but is never read.
    const std::size_t done = vector != nullptr ? vector(target, x, ta, y, tb, length) : 0;
    MulScalar(target, x, ta, y, tb, done, length);
}

} // namespace

std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    // Zero has no logarithm. Two logs add to at most 508, which stays inside the doubled exp
    // table.
    if (a == 0 || b == 0) {
        return 0;
    }
    const Tables& t = TheTables();
    return t.exp[t.log[a] + t.log[b]];
}

std::uint8_t Inverse(std::uint8_t a) {
    const Tables& t = TheTables();
    // Gives 2^(255 − log a); for a = 1, log is 0 and (255 − 0) % 255 = 0, so the result is exp[0]
    // = 1.
    return t.exp[(255 - t.log[a]) % 255];
}

std::uint8_t PowerOfTwo(int exponent) {
    // Brings any exponent into 0..254: −3 gives −3 % 255 = −3, then (−3 + 255) % 255 = 252, and
    // 2^252 = 2^−3.
    const int e = ((exponent % 255) + 255) % 255;
    return TheTables().exp[e];
}

// Horner's rule: the strip starts as the last source, then for each earlier source i it becomes
// strip·2 + source i. With three sources this gives 4·D2 + 2·D1 + D0. Null sources count as zeros,
// and a count of 0 gives zeros.
void QSyndrome(std::byte* target, const std::byte* const* sources, int count, std::size_t length) {
    for (std::size_t at = 0; at < length; at += kStrip) {
        const std::size_t n = std::min(kStrip, length - at);
        std::byte* strip = target + at;
        if (count == 0 || sources[count - 1] == nullptr) {
            std::memset(strip, 0, n);
        } else {
            std::memcpy(strip, sources[count - 1] + at, n);
        }
        for (int i = count - 2; i >= 0; --i) {
            Times2Add(strip, sources[i] != nullptr ? sources[i] + at : nullptr, n);
        }
    }
}

void MulConst(std::byte* target, const std::byte* source, std::uint8_t c, std::size_t length) {
    // With y null the second constant is unused.
    MulInto(target, source, c, nullptr, 0, length);
}

void MulConst2(std::byte* target, const std::byte* x, std::uint8_t a, const std::byte* y,
               std::uint8_t b, std::size_t length) {
    MulInto(target, x, a, y, b, length);
}

} // namespace orvane::gf
