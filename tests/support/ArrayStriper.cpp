#include "ArrayStriper.h"

#include <algorithm>
#include <cstring>

namespace orvane::test {

namespace {

// Word-wide XOR: fast enough for the sanitizer build. Deliberately not the engine's code.
void XorBlock(std::byte* target, const std::byte* source, std::size_t length) {
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, target + i, 8);
        std::memcpy(&b, source + i, 8);
        a ^= b;
        std::memcpy(target + i, &a, 8);
    }
}

} // namespace

int DataMembersPerRow(const StripeGeometry& geometry) {
    return geometry.raidLevel == 1 ? geometry.memberCount - 1 : geometry.memberCount;
}

int ParityMember(const StripeGeometry& geometry, std::uint64_t row) {
    const int n = geometry.memberCount;
    const int r = static_cast<int>(row % static_cast<std::uint64_t>(n));
    switch (geometry.layout) {
    case ParityLayout::LeftAsymmetric:
    case ParityLayout::LeftSymmetric:
        return n - 1 - r;
    case ParityLayout::RightAsymmetric:
    case ParityLayout::RightSymmetric:
        return r;
    }
    return -1;
}

BlockPlace PlaceBlock(const StripeGeometry& geometry, std::uint64_t block) {
    const std::uint64_t perRow = static_cast<std::uint64_t>(DataMembersPerRow(geometry));
    const std::uint64_t row = block / perRow;
    const int d = static_cast<int>(block % perRow);
    BlockPlace place;
    place.memberSector = geometry.dataStartSector + row * geometry.blockSectors;
    if (geometry.raidLevel != 1) {
        place.member = d;
        return place;
    }
    const int parity = ParityMember(geometry, row);
    const bool symmetric = geometry.layout == ParityLayout::LeftSymmetric ||
                           geometry.layout == ParityLayout::RightSymmetric;
    if (symmetric) {
        place.member = (parity + 1 + d) % geometry.memberCount;
    } else {
        place.member = d < parity ? d : d + 1;
    }
    return place;
}

std::vector<std::vector<std::byte>> StripeImage(const std::vector<std::byte>& image,
                                                const StripeGeometry& geometry,
                                                std::uint64_t trailingSectors) {
    const std::size_t blockBytes = std::size_t{geometry.blockSectors} * kSectorBytes;
    const std::size_t rowDataBytes = blockBytes * DataMembersPerRow(geometry);
    const std::uint64_t rows = (image.size() + rowDataBytes - 1) / rowDataBytes;
    const std::size_t memberBytes =
        (geometry.dataStartSector + rows * geometry.blockSectors + trailingSectors) * kSectorBytes;
    std::vector<std::vector<std::byte>> members(geometry.memberCount);
    for (int m = 0; m < geometry.memberCount; ++m) {
        members[m].resize(memberBytes);
        FillFiller(members[m].data(), memberBytes, m);
    }
    const std::uint64_t blocks = rows * DataMembersPerRow(geometry);
    for (std::uint64_t block = 0; block < blocks; ++block) {
        const BlockPlace place = PlaceBlock(geometry, block);
        std::byte* target = members[place.member].data() + place.memberSector * kSectorBytes;
        const std::size_t from = block * blockBytes;
        const std::size_t available = from < image.size() ? image.size() - from : 0;
        const std::size_t copied = available < blockBytes ? available : blockBytes;
        std::memcpy(target, image.data() + from, copied);
        std::memset(target + copied, 0, blockBytes - copied);
    }
    if (geometry.raidLevel == 1) {
        for (std::uint64_t row = 0; row < rows; ++row) {
            const int parity = ParityMember(geometry, row);
            const std::size_t at =
                (geometry.dataStartSector + row * geometry.blockSectors) * kSectorBytes;
            std::byte* target = members[parity].data() + at;
            std::memset(target, 0, blockBytes);
            for (int m = 0; m < geometry.memberCount; ++m) {
                if (m == parity) {
                    continue;
                }
                XorBlock(target, members[m].data() + at, blockBytes);
            }
        }
    }
    return members;
}

std::vector<std::byte> PatternBytes(std::size_t length, std::uint64_t seed) {
    std::vector<std::byte> bytes(length + 8);
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::size_t i = 0; i < length; i += 8) {
        // xorshift64*, eight bytes a step
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        const std::uint64_t word = x * 0x2545F4914F6CDD1Dull;
        std::memcpy(bytes.data() + i, &word, 8);
    }
    bytes.resize(length);
    return bytes;
}

void FillFiller(std::byte* data, std::size_t length, int member) {
    for (std::size_t at = 0; at < length; at += kSectorBytes) {
        const auto value = static_cast<std::byte>(0xA0 + member + (at / kSectorBytes) % 7);
        std::memset(data + at, static_cast<int>(value),
                    std::min<std::size_t>(kSectorBytes, length - at));
    }
}

bool ParseLayoutName(const std::string& name, ParityLayout& layout) {
    for (ParityLayout candidate : {ParityLayout::LeftAsymmetric, ParityLayout::LeftSymmetric,
                                   ParityLayout::RightAsymmetric, ParityLayout::RightSymmetric}) {
        if (name == LayoutName(candidate)) {
            layout = candidate;
            return true;
        }
    }
    return false;
}

const char* LayoutName(ParityLayout layout) {
    switch (layout) {
    case ParityLayout::LeftAsymmetric:
        return "left-asymmetric";
    case ParityLayout::LeftSymmetric:
        return "left-symmetric";
    case ParityLayout::RightAsymmetric:
        return "right-asymmetric";
    case ParityLayout::RightSymmetric:
        return "right-symmetric";
    }
    return "";
}

} // namespace orvane::test
