#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvane::ondisk {

// A read-only window on untrusted bytes (a member's contents). Every read checks its bounds:
// a field that lies partly or wholly outside the window reads as zero, so a parser never
// touches memory it was not given, whatever a damaged or foreign structure claims.
class ByteView {
public:
    ByteView() = default;
    ByteView(const std::byte* data, std::size_t size) : data_(data), size_(size) {}

    const std::byte* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    bool Has(std::size_t at, std::size_t length) const {
        return at <= size_ && length <= size_ - at;
    }
    // The part [at, at + length), or an empty view when it does not lie wholly inside.
    ByteView Sub(std::size_t at, std::size_t length) const {
        return Has(at, length) ? ByteView(data_ + at, length) : ByteView();
    }

    std::uint8_t U8(std::size_t at) const {
        return Has(at, 1) ? static_cast<std::uint8_t>(data_[at]) : 0;
    }
    std::uint16_t Le16(std::size_t at) const { return static_cast<std::uint16_t>(Le(at, 2)); }
    std::uint32_t Le32(std::size_t at) const { return static_cast<std::uint32_t>(Le(at, 4)); }
    std::uint64_t Le64(std::size_t at) const { return Le(at, 8); }
    std::uint16_t Be16(std::size_t at) const { return static_cast<std::uint16_t>(Be(at, 2)); }
    std::uint32_t Be32(std::size_t at) const { return static_cast<std::uint32_t>(Be(at, 4)); }
    std::uint64_t Be64(std::size_t at) const { return Be(at, 8); }

    // True when the bytes at `at` are exactly `text`.
    bool Equals(std::size_t at, std::string_view text) const {
        return Has(at, text.size()) && std::memcmp(data_ + at, text.data(), text.size()) == 0;
    }
    bool Equals(std::size_t at, ByteView other) const {
        return other.size_ > 0 && Has(at, other.size_) &&
               std::memcmp(data_ + at, other.data_, other.size_) == 0;
    }
    bool IsAllZero() const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (data_[i] != std::byte{0}) {
                return false;
            }
        }
        return true;
    }

private:
    std::uint64_t Le(std::size_t at, std::size_t length) const {
        if (!Has(at, length)) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = length; i-- > 0;) {
            value = (value << 8) | static_cast<std::uint8_t>(data_[at + i]);
        }
        return value;
    }
    std::uint64_t Be(std::size_t at, std::size_t length) const {
        if (!Has(at, length)) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < length; ++i) {
            value = (value << 8) | static_cast<std::uint8_t>(data_[at + i]);
        }
        return value;
    }

    const std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace orvane::ondisk
