/*
 * Builds test member images for RAID arrays. For a logical image and a StripeGeometry it works out
 * where each block and its copies land on each member: linear span, RAID 0, RAID 1, RAID 10 near,
 * far and offset copies, and RAID 4, 5 and 6 parity layouts. It then writes the image into
 * per-member byte buffers and fills RAID 4/5/6 parity, with P as XOR and Q as a GF(2^8) weighted
 * sum. PlaceCopies and StripeMembers share CopiesByRow, so single-block lookups and the written
 * buffers follow the same placement. Buffers begin up to 64 sectors before each data start, and
 * bytes outside the data carry a per-member filler pattern. Layout names parse and print through
 * one table.
 */
#include "ArrayStriper.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvane::test {

namespace {

// GF(2^8), polynomial 0x11d: a product by shifting and adding, one bit at a time. Slow and
// plain on purpose; the striper only needs it for g^i x byte, through the table below.
std::uint8_t SlowMul(std::uint8_t a, std::uint8_t b) {
    // Worked example: 2 x 0x80. The first bit of b is clear; the shift carries out of a, so a
    // becomes 0x00 ^ 0x1d; the second bit then adds 0x1d, giving 0x1d.
    std::uint8_t product = 0;
    while (b != 0) {
        if (b & 1) {
            product ^= a;
        }
        const bool carry = (a & 0x80) != 0;
        a = static_cast<std::uint8_t>(a << 1);
        // Only the low byte of the 0x11d polynomial is XORed back in, because the top bit has
        // already been shifted out of the 8-bit value.
        if (carry) {
            a ^= 0x1d;
        }
        b >>= 1;
    }
    return product;
}

// times[i][v] = 2^i x v.
struct PowerTable {
    // 32 powers cover Q coefficients 0 to 31, one for each data member in a row.
    std::array<std::array<std::uint8_t, 256>, 32> times{};
    PowerTable() {
        std::uint8_t power = 1;
        for (int i = 0; i < 32; ++i) {
            for (int v = 0; v < 256; ++v) {
                times[i][v] = SlowMul(power, static_cast<std::uint8_t>(v));
            }
            // power walks through g^0, g^1, ... with g = 2, so row i holds g^i multiplied by every
            // possible byte.
            power = SlowMul(power, 2);
        }
    }
};

const PowerTable& Powers() {
    // Built on first use and shared after that; C++ makes the initialisation of this local static
    // run once.
    static const PowerTable table;
    return table;
}

// The "-6" layouts keep Q on the last member and place P and the data on the other members as the
// named RAID 5 layout would.
bool IsSixVariant(ParityLayout layout) {
    switch (layout) {
    case ParityLayout::LeftAsymmetric6:
    case ParityLayout::RightAsymmetric6:
    case ParityLayout::LeftSymmetric6:
    case ParityLayout::RightSymmetric6:
    case ParityLayout::ParityFirst6:
        return true;
    default:
        return false;
    }
}

// The RAID 5 layout of the same name as a "-6" layout.
ParityLayout BaseOf(ParityLayout layout) {
    switch (layout) {
    case ParityLayout::LeftAsymmetric6:
        return ParityLayout::LeftAsymmetric;
    case ParityLayout::RightAsymmetric6:
        return ParityLayout::RightAsymmetric;
    case ParityLayout::LeftSymmetric6:
        return ParityLayout::LeftSymmetric;
    case ParityLayout::RightSymmetric6:
        return ParityLayout::RightSymmetric;
    case ParityLayout::ParityFirst6:
        return ParityLayout::ParityFirst;
    default:
        return layout;
    }
}

// RAID 5 over n members, stripe s: the parity member, and the member of data block d.
int Raid5Parity(ParityLayout layout, int n, std::uint64_t s) {
    // r cycles 0..n-1 stripe by stripe. Example: n = 4, s = 5 gives r = 1, so left layouts put
    // parity on member 2 and right layouts on member 1.
    const int r = static_cast<int>(s % static_cast<std::uint64_t>(n));
    switch (layout) {
    case ParityLayout::LeftAsymmetric:
    case ParityLayout::LeftSymmetric:
        return n - 1 - r;
    case ParityLayout::RightAsymmetric:
    case ParityLayout::RightSymmetric:
        return r;
    case ParityLayout::ParityFirst:
        return 0;
    default:
        // ParityLast, and any layout not listed, keeps parity on the last member.
        return n - 1;
    }
}

int Raid5Data(ParityLayout layout, int n, int parity, int d) {
    if (layout == ParityLayout::LeftSymmetric || layout == ParityLayout::RightSymmetric) {
        // Symmetric layouts start the data on the member after parity and wrap. Example: n = 4,
        // parity 2, d = 2 gives member (2 + 1 + 2) % 4 = 1; the asymmetric rule below gives member
        // 3.
        return (parity + 1 + d) % n;
    }
    return d < parity ? d : d + 1;
}

std::uint64_t Stripe(const StripeGeometry& g, std::uint64_t row) {
    // A parityDelay of 0 counts as 1. With delay 3, rows 0 to 2 share stripe 0's parity position.
    return row / std::max<std::uint32_t>(g.parityDelay, 1);
}

// RAID 6 data block d of stripe s.
int Raid6Data(const StripeGeometry& g, std::uint64_t s, int d) {
    const int n = g.memberCount;
    if (IsSixVariant(g.layout)) {
        const ParityLayout base = BaseOf(g.layout);
        // The RAID 5 layout runs over the first n - 1 members only, since Q sits on the last one.
        return Raid5Data(base, n - 1, Raid5Parity(base, n - 1, s), d);
    }
    const int p = Raid5Parity(
        g.layout == ParityLayout::ParityLast ? ParityLayout::ParityLast : g.layout, n, s);
    switch (g.layout) {
    case ParityLayout::LeftSymmetric:
    case ParityLayout::RightSymmetric:
        // P and Q sit next to each other, so data starts two members after P and wraps.
        return (p + 2 + d) % n;
    case ParityLayout::ParityFirst:
        // P on member 0 and Q on member 1, so data fills members 2 onwards.
        return d + 2;
    case ParityLayout::ParityLast:
        // P and Q take the last two members, so data block d is simply member d.
        return d;
    default: { // asymmetric: member order, skipping P and Q
        // Example: n = 5, stripe 0, left-asymmetric gives P = 4 and Q = 0, so d = 0 is member 1;
        // at stripe 1, P = 3 and Q = 4, so d = 0, 1, 2 are members 0, 1, 2.
        const int q = (p + 1) % n;
        int m = 0;
        // Ends only when d is one of the n - 2 data positions; a larger d would never be matched.
        for (int seen = 0;; ++m) {
            if (m == p || m == q) {
                continue;
            }
            if (seen++ == d) {
                return m;
            }
        }
    }
    }
}

std::uint64_t Gcd(std::uint64_t a, std::uint64_t b) {
    while (b != 0) {
        a %= b;
        std::swap(a, b);
    }
    return a;
}

// Far copies: member rows from one copy section to the next.
std::uint64_t FarStride(const StripeGeometry& g, std::uint64_t imageBlocks) {
    if (g.farDataSectors > 0) {
        // farDataSectors is one member's data area holding all far copies, so one section is its
        // rows divided by the number of copies. Example: 1024 sectors, blocks of 8, 2 copies gives
        // 64 rows.
        return g.farDataSectors / g.blockSectors / static_cast<std::uint64_t>(g.farCopies);
    }
    const auto k = static_cast<std::uint64_t>(g.memberCount);
    // Without a fixed size, a section is just tall enough for the image: 10 blocks over 4 members
    // gives 3 rows.
    return (imageBlocks + k - 1) / k;
}

std::uint64_t ImageBlocksOf(const StripeGeometry& g, std::size_t imageBytes) {
    const std::size_t blockBytes = std::size_t{g.blockSectors} * kSectorBytes;
    // Rounds up, so any bytes past the last whole block still take a block of their own.
    return (imageBytes + blockBytes - 1) / blockBytes;
}

// Copies of a block placed by member row (memberSector = data start + row x block).
std::vector<BlockPlace> CopiesByRow(const StripeGeometry& g, std::uint64_t block,
                                    std::uint64_t imageBlocks) {
    const int k = g.memberCount;
    const std::uint64_t uk = static_cast<std::uint64_t>(k);
    std::vector<std::pair<int, std::uint64_t>> rows; // member, member row
    switch (LevelOf(g)) {
    case ArrayLevel::Raid0:
        // Plain striping: block 5 over 4 members goes to member 1, row 1.
        rows.push_back({static_cast<int>(block % uk), block / uk});
        break;
    case ArrayLevel::Raid1:
        for (int m = 0; m < k; ++m) {
            // Every member holds every block at the same row.
            rows.push_back({m, block});
        }
        break;
    case ArrayLevel::Raid10:
        if (g.offsetCopies) {
            for (int j = 0; j < g.farCopies; ++j) {
                // Offset copies: each stripe row is followed by farCopies - 1 shifted copies.
                // Example: 4 members, 2 copies, block 5 gives member 1 row 2 and member 2 row 3.
                rows.push_back(
                    {static_cast<int>((block + j) % uk), (block / uk) * g.farCopies + j});
            }
        } else if (g.farCopies > 1) {
            const std::uint64_t stride = FarStride(g, imageBlocks);
            for (int j = 0; j < g.farCopies; ++j) {
                // Far copy j is shifted one member further and placed j sections down.
                rows.push_back({static_cast<int>((block + j) % uk), block / uk + j * stride});
            }
        } else {
            for (int j = 0; j < g.nearCopies; ++j) {
                // Near copies take consecutive positions in member order. Example: 3 members, 2
                // copies, block 1 gives positions 2 and 3, so member 2 row 0 and member 0 row 1.
                const std::uint64_t position = block * g.nearCopies + j;
                rows.push_back({static_cast<int>(position % uk), position / uk});
            }
        }
        break;
    default: { // RAID 4/5/6
        const int perRow = DataMembersPerRow(g);
        const std::uint64_t row = block / perRow;
        const int d = static_cast<int>(block % perRow);
        const std::uint64_t s = Stripe(g, row);
        int member = 0;
        if (LevelOf(g) == ArrayLevel::Raid6) {
            member = Raid6Data(g, s, d);
        } else {
            const ParityLayout layout =
                LevelOf(g) == ArrayLevel::Raid4 ? ParityLayout::ParityLast : g.layout;
            member = Raid5Data(layout, k, Raid5Parity(layout, k, s), d);
        }
        rows.push_back({member, row});
    }
    }
    std::vector<BlockPlace> places;
    for (const auto& [member, row] : rows) {
        // A member row becomes a sector: that member's data start plus row x blockSectors.
        places.push_back({member, DataStartOf(g, member) + row * g.blockSectors});
    }
    return places;
}

} // namespace

ArrayLevel LevelOf(const StripeGeometry& g) {
    if (g.level) {
        return *g.level;
    }
    // Used when no explicit level is set: raidLevel 1 is read as RAID 5 and any other value as
    // RAID 0.
    return g.raidLevel == 1 ? ArrayLevel::Raid5 : ArrayLevel::Raid0;
}

std::uint64_t DataStartOf(const StripeGeometry& g, int member) {
    // Per-member starts win when present; member must then be a valid index into dataStarts.
    return g.dataStarts.empty() ? g.dataStartSector : g.dataStarts[member];
}

int DataMembersPerRow(const StripeGeometry& g) {
    switch (LevelOf(g)) {
    case ArrayLevel::Raid4:
    case ArrayLevel::Raid5:
        return g.memberCount - 1;
    case ArrayLevel::Raid6:
        return g.memberCount - 2;
    case ArrayLevel::Raid1:
    case ArrayLevel::Linear:
        return 1;
    default:
        // RAID 0 and RAID 10 count every member; RAID 10's copies are handled in RowDataSectors.
        return g.memberCount;
    }
}

int ParityMember(const StripeGeometry& g, std::uint64_t row) {
    const int n = g.memberCount;
    const std::uint64_t s = Stripe(g, row);
    switch (LevelOf(g)) {
    case ArrayLevel::Raid4:
        // RAID 4 parity never moves, whatever the layout and delay.
        return n - 1;
    case ArrayLevel::Raid6:
        if (IsSixVariant(g.layout)) {
            return Raid5Parity(BaseOf(g.layout), n - 1, s);
        }
        // ParityLast puts P second to last, leaving the last member for Q.
        return g.layout == ParityLayout::ParityLast ? n - 2 : Raid5Parity(g.layout, n, s);
    default:
        return Raid5Parity(g.layout, n, s);
    }
}

int QMember(const StripeGeometry& g, std::uint64_t row) {
    const int n = g.memberCount;
    if (IsSixVariant(g.layout) || g.layout == ParityLayout::ParityLast) {
        // Both of these keep Q on the last member in every row.
        return n - 1;
    }
    // Q otherwise follows P directly, wrapping from the last member to member 0.
    return (ParityMember(g, row) + 1) % n;
}

BlockPlace PlaceBlock(const StripeGeometry& g, std::uint64_t block) {
    // The first copy is the one listed first by PlaceCopies, for example copy 0 of a RAID 10 block
    // or member 0 for RAID 1.
    return PlaceCopies(g, block).front();
}

std::vector<BlockPlace> PlaceCopies(const StripeGeometry& g, std::uint64_t block) {
    if (LevelOf(g) == ArrayLevel::Linear) {
        std::uint64_t sector = block * g.blockSectors;
        for (int m = 0; m < g.memberCount; ++m) {
            // Walks the spans until the sector falls inside one. Example: spans 100 and 50, blocks
            // of 8, block 13 is sector 104, which lands 4 sectors into member 1. A block past
            // every span gives an empty list.
            if (sector < g.spanSectors[m]) {
                return {{m, DataStartOf(g, m) + sector}};
            }
            sector -= g.spanSectors[m];
        }
        return {};
    }
    // The far stride depends on the member size, which the caller fixed in farDataSectors
    // for a single block's placement.
    return CopiesByRow(g, block, 0);
}

std::uint64_t RowDataSectors(const StripeGeometry& g) {
    const std::uint64_t block = g.blockSectors;
    const auto k = static_cast<std::uint64_t>(g.memberCount);
    switch (LevelOf(g)) {
    case ArrayLevel::Linear:
    case ArrayLevel::Raid1:
        return block;
    case ArrayLevel::Raid10:
        if (g.nearCopies > 1) {
            // Near copies repeat their member pattern every k / gcd(k, near) blocks: 4 members
            // with 2 copies gives 2 blocks, and 3 members with 2 copies gives 3 blocks, which
            // spread over 2 whole rows.
            return k / Gcd(k, static_cast<std::uint64_t>(g.nearCopies)) * block;
        }
        return k * block;
    default:
        return static_cast<std::uint64_t>(DataMembersPerRow(g)) * block;
    }
}

std::vector<StripedMember> StripeMembers(const std::vector<std::byte>& image,
                                         const StripeGeometry& g, std::uint64_t trailingSectors) {
    const std::size_t blockBytes = std::size_t{g.blockSectors} * kSectorBytes;
    const int n = g.memberCount;
    const ArrayLevel level = LevelOf(g);
    std::vector<StripedMember> members(n);

    // Each member's data area.
    std::vector<std::uint64_t> dataSectors(n, 0);
    // The full image block count is passed to CopiesByRow below, so far copies without
    // farDataSectors get a section height that fits the whole image.
    const std::uint64_t imageBlocks = ImageBlocksOf(g, image.size());
    if (level == ArrayLevel::Linear) {
        for (int m = 0; m < n; ++m) {
            dataSectors[m] = g.spanSectors[m];
        }
    } else {
        // Each member's data area is as tall as the highest row any copy uses, plus one.
        std::uint64_t rows = 0; // member rows used by any copy
        for (std::uint64_t b = 0; b < imageBlocks; ++b) {
            for (const BlockPlace& place : CopiesByRow(g, b, imageBlocks)) {
                rows = std::max(
                    rows, (place.memberSector - DataStartOf(g, place.member)) / g.blockSectors + 1);
            }
        }
        if (level == ArrayLevel::Raid10 && g.offsetCopies) {
            // Offset copies come in groups of farCopies rows, so the height is rounded up to whole
            // groups.
            rows = (rows + g.farCopies - 1) / g.farCopies * g.farCopies;
        }
        if (level == ArrayLevel::Raid10 && g.nearCopies > 1) {
            // A near pattern fills whole rows only after near / gcd(k, near) rows: 3 members with
            // 2 copies gives 2, so 3 used rows become 4.
            const std::uint64_t height =
                static_cast<std::uint64_t>(g.nearCopies) /
                Gcd(static_cast<std::uint64_t>(g.memberCount), g.nearCopies);
            rows = (rows + height - 1) / height * height;
        }
        for (int m = 0; m < n; ++m) {
            dataSectors[m] = rows * g.blockSectors;
            if (level == ArrayLevel::Raid10 && g.farCopies > 1 && !g.offsetCopies &&
                g.farDataSectors > 0) {
                // A fixed far layout keeps the caller's data size, so copy sections sit where
                // FarStride put them.
                dataSectors[m] = g.farDataSectors;
            }
        }
    }
    for (int m = 0; m < n; ++m) {
        const std::uint64_t start = DataStartOf(g, m);
        // Up to 64 sectors before the data start are kept as filler, fewer when the data starts
        // closer to sector 0; offset is where the buffer begins on the member.
        const std::uint64_t filler = std::min<std::uint64_t>(start, 64);
        StripedMember& member = members[m];
        member.offset = (start - filler) * kSectorBytes;
        member.dataSectors = dataSectors[m];
        // The buffer also holds trailingSectors after the data, and all of it starts as filler
        // until data or parity overwrites it.
        member.bytes.resize((filler + dataSectors[m] + trailingSectors) * kSectorBytes);
        FillFiller(member.bytes.data(), member.bytes.size(), m);
    }
    const auto blockAt = [&](const BlockPlace& place) {
        // Converts an absolute member sector into a pointer into that member's buffer by
        // subtracting the buffer's starting offset.
        return members[place.member].bytes.data() + place.memberSector * kSectorBytes -
               members[place.member].offset;
    };
    // Data blocks; sectors past the image's end are zeros.
    if (level == ArrayLevel::Linear) {
        std::uint64_t at = 0;
        for (int m = 0; m < n; ++m) {
            std::byte* area = blockAt({m, DataStartOf(g, m)});
            const std::size_t bytes = dataSectors[m] * kSectorBytes;
            const std::size_t available = at < image.size() ? image.size() - at : 0;
            std::memset(area, 0, bytes);
            // Each span is zeroed first, so only the part the image reaches gets image bytes; once
            // the image runs out, available is 0 and nothing is copied.
            std::memcpy(area, image.data() + at, std::min(bytes, available));
            at += bytes;
        }
        return members;
    }
    const std::uint64_t rowBlocks = RowDataSectors(g) / g.blockSectors;
    // Rounds up to whole repeating rows so every data slot in the last row is written, with zeros
    // past the image, before parity reads it.
    const std::uint64_t paddedBlocks = (imageBlocks + rowBlocks - 1) / rowBlocks * rowBlocks;
    for (std::uint64_t b = 0; b < paddedBlocks; ++b) {
        const std::size_t from = b * blockBytes;
        const std::size_t available = from < image.size() ? image.size() - from : 0;
        const std::size_t copied = std::min(available, blockBytes);
        for (const BlockPlace& place : CopiesByRow(g, b, imageBlocks)) {
            std::byte* target = blockAt(place);
            std::memcpy(target, image.data() + from, copied);
            std::memset(target + copied, 0, blockBytes - copied);
        }
    }
    if (level != ArrayLevel::Raid4 && level != ArrayLevel::Raid5 && level != ArrayLevel::Raid6) {
        return members;
    }
    // P = XOR of the row's data blocks; Q = sum of 2^i x D over the data members counted from
    // the one after Q, wrapping round and stepping over P.
    const int perRow = DataMembersPerRow(g);
    // paddedBlocks is a multiple of the data members per row, so this division leaves no partial
    // row.
    const std::uint64_t rows = paddedBlocks / perRow;
    const auto& powers = Powers();
    for (std::uint64_t row = 0; row < rows; ++row) {
        const int p = ParityMember(g, row);
        const int q = level == ArrayLevel::Raid6 ? QMember(g, row) : -1;
        std::byte* pBlock = blockAt({p, DataStartOf(g, p) + row * g.blockSectors});
        std::memset(pBlock, 0, blockBytes);
        std::byte* qBlock = nullptr;
        if (q >= 0) {
            qBlock = blockAt({q, DataStartOf(g, q) + row * g.blockSectors});
            std::memset(qBlock, 0, blockBytes);
        }
        // Q's coefficients count the data members in the order visited, not the member numbers.
        int coefficient = 0;
        for (int step = 1; step < n; ++step) {
            // The walk starts after Q (or after P when there is no Q) and stops before reaching it
            // again, so Q itself is never read. Example: 5 members, P = 3, Q = 4 visits members 0,
            // 1, 2 with coefficients 0, 1, 2 and skips member 3.
            const int m = q >= 0 ? (q + step) % n : (p + step) % n;
            if (m == p) {
                continue;
            }
            const std::byte* data = blockAt({m, DataStartOf(g, m) + row * g.blockSectors});
            for (std::size_t i = 0; i < blockBytes; ++i) {
                pBlock[i] ^= data[i];
            }
            if (qBlock != nullptr) {
                const auto& times = powers.times[coefficient];
                for (std::size_t i = 0; i < blockBytes; ++i) {
                    // Each data byte is multiplied by g^coefficient through the table and XORed
                    // in, so Q is the GF(2^8) sum.
                    qBlock[i] ^= static_cast<std::byte>(times[static_cast<std::uint8_t>(data[i])]);
                }
            }
            ++coefficient;
        }
    }
    return members;
}

std::vector<std::vector<std::byte>> StripeImage(const std::vector<std::byte>& image,
                                                const StripeGeometry& geometry,
                                                std::uint64_t trailingSectors) {
    std::vector<std::vector<std::byte>> whole;
    int m = 0;
    for (StripedMember& member : StripeMembers(image, geometry, trailingSectors)) {
        // Each member becomes one whole buffer from sector 0; the part before offset gets the
        // member's filler and the striped buffer is copied after it.
        std::vector<std::byte> bytes(member.Size());
        FillFiller(bytes.data(), member.offset, m++);
        std::memcpy(bytes.data() + member.offset, member.bytes.data(), member.bytes.size());
        whole.push_back(std::move(bytes));
    }
    return whole;
}

std::vector<std::byte> PatternBytes(std::size_t length, std::uint64_t seed) {
    // Eight spare bytes let the last 8-byte write go past length without leaving the vector; the
    // resize then cuts them off.
    std::vector<std::byte> bytes(length + 8);
    // The same seed always gives the same bytes.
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
        // Each sector gets one byte value that depends on the member and its sector index modulo
        // 7. Example: member 2, sector 9 gives 0xA0 + 2 + 2 = 0xA4. A short last sector is filled
        // only up to length.
        const auto value = static_cast<std::byte>(0xA0 + member + (at / kSectorBytes) % 7);
        std::memset(data + at, static_cast<int>(value),
                    std::min<std::size_t>(kSectorBytes, length - at));
    }
}

namespace {

constexpr struct {
    ParityLayout layout;
    const char* name;
} kLayoutNames[] = {
    {ParityLayout::LeftAsymmetric, "left-asymmetric"},
    {ParityLayout::LeftSymmetric, "left-symmetric"},
    {ParityLayout::RightAsymmetric, "right-asymmetric"},
    {ParityLayout::RightSymmetric, "right-symmetric"},
    {ParityLayout::ParityFirst, "parity-first"},
    {ParityLayout::ParityLast, "parity-last"},
    {ParityLayout::LeftAsymmetric6, "left-asymmetric-6"},
    {ParityLayout::RightAsymmetric6, "right-asymmetric-6"},
    {ParityLayout::LeftSymmetric6, "left-symmetric-6"},
    {ParityLayout::RightSymmetric6, "right-symmetric-6"},
    {ParityLayout::ParityFirst6, "parity-first-6"},
};

} // namespace

bool ParseLayoutName(const std::string& name, ParityLayout& layout) {
    for (const auto& entry : kLayoutNames) {
        if (name == entry.name) {
            // layout is only written on a match; on an unknown name it keeps what the caller had.
            layout = entry.layout;
            return true;
        }
    }
    return false;
}

const char* LayoutName(ParityLayout layout) {
    for (const auto& entry : kLayoutNames) {
        if (layout == entry.layout) {
            return entry.name;
        }
    }
    // A layout missing from the table prints as an empty name.
    return "";
}

std::string Describe(const StripeGeometry& g) {
    std::string text;
    switch (LevelOf(g)) {
    case ArrayLevel::Linear:
        text = "span";
        break;
    case ArrayLevel::Raid10:
        // Offset copies are checked before far copies, so an offset geometry with farCopies 2
        // reads "RAID 10 o2", not "f2"; only geometries with neither use the near count.
        text = std::string("RAID 10 ") + (g.offsetCopies    ? "o" + std::to_string(g.farCopies)
                                          : g.farCopies > 1 ? "f" + std::to_string(g.farCopies)
                                                            : "n" + std::to_string(g.nearCopies));
        break;
    case ArrayLevel::Raid0:
        text = "RAID 0";
        break;
    case ArrayLevel::Raid1:
        text = "RAID 1";
        break;
    case ArrayLevel::Raid4:
        text = "RAID 4";
        break;
    case ArrayLevel::Raid5:
        text = std::string("RAID 5 ") + LayoutName(g.layout);
        break;
    case ArrayLevel::Raid6:
        text = std::string("RAID 6 ") + LayoutName(g.layout);
        break;
    }
    // Example: RAID 5 left-symmetric over 4 members, blocks of 128, data start 2048, delay 2 reads
    // "RAID 5 left-symmetric, 4 members, block 128, data start 2048, delay 2".
    text += ", " + std::to_string(g.memberCount) + " members, block " +
            std::to_string(g.blockSectors) + ", data start ";
    if (g.dataStarts.empty()) {
        text += std::to_string(g.dataStartSector);
    } else {
        for (std::size_t m = 0; m < g.dataStarts.size(); ++m) {
            // Per-member starts are listed in member order, separated by commas with no spaces.
            text += (m == 0 ? "" : ",") + std::to_string(g.dataStarts[m]);
        }
    }
    // A delay of 0 or 1 places parity row by row, so it is left out.
    if (g.parityDelay > 1) {
        text += ", delay " + std::to_string(g.parityDelay);
    }
    return text;
}

} // namespace orvane::test
