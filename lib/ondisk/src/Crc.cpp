/*
 * Table-driven CRC-32 with the Castagnoli (CRC-32C) and IEEE polynomials in reflected, LSB-first
 * form, tables built at compile time. Crc32cUpdate returns the raw register, leaving seed and
 * final inversion to callers so calls can be chained; Crc32 applies the usual ~0 seed and final
 * inversion.
 */
#include "orvane/ondisk/Crc.h"

#include <array>

namespace orvane::ondisk {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable(std::uint32_t polynomial) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            // Shifting right matches the reflected polynomial and the low-byte indexing in Update.
            value = (value & 1) != 0 ? (value >> 1) ^ polynomial : value >> 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr auto kCastagnoli = MakeTable(0x82F63B78u);
constexpr auto kIeee = MakeTable(0xEDB88320u);

std::uint32_t Update(const std::array<std::uint32_t, 256>& table, std::uint32_t crc,
                     ByteView bytes) {
    const std::byte* data = bytes.Data();
    for (std::size_t i = 0; i < bytes.Size(); ++i) {
        crc = table[(crc ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

} // namespace

std::uint32_t Crc32cUpdate(std::uint32_t seed, ByteView bytes) {
    return Update(kCastagnoli, seed, bytes);
}

std::uint32_t Crc32(ByteView bytes) {
    return ~Update(kIeee, ~0u, bytes);
}

} // namespace orvane::ondisk
