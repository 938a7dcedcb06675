#pragma once

#include <cstddef>
#include <cstdint>

// Arithmetic over GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11d) and the
// generator g = 2: the field of RAID 6's Q block. Addition is XOR.
namespace orvane::gf {

std::uint8_t Mul(std::uint8_t a, std::uint8_t b);
// a must not be 0.
std::uint8_t Inverse(std::uint8_t a);
// g^exponent; the exponent counts modulo 255, so negative exponents are inverses.
std::uint8_t PowerOfTwo(int exponent);

// target = sum over i of g^i x sources[i], byte by byte over length bytes, worked out by
// Horner's rule from the highest index down (one multiply-by-2 per source, word-wide: shift,
// mask and a conditional 0x1d). A null source counts as zeros. target is none of the sources.
void QSyndrome(std::byte* target, const std::byte* const* sources, int count, std::size_t length);

// target = c x source. target may be source.
void MulConst(std::byte* target, const std::byte* source, std::uint8_t c, std::size_t length);

// target = a x x + b x y. target may be x or y.
void MulConst2(std::byte* target, const std::byte* x, std::uint8_t a, const std::byte* y,
               std::uint8_t b, std::size_t length);

} // namespace orvane::gf
