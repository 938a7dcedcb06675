#pragma once

#include "orvane/geometry/ArrayMapping.h"

#include <cstddef>
#include <cstdint>

namespace orvane {

// Some sectors of one member block, as read: the bytes, and which of them could not be read
// (those bytes are zeros).
struct BlockView {
    std::byte* data = nullptr;                // null: the member is absent
    const std::uint8_t* unreadable = nullptr; // one flag per sector; null: every sector read

    bool Erased(std::uint32_t sector) const {
        return data == nullptr || (unreadable != nullptr && unreadable[sector] != 0);
    }
};

// Where the row assembly gets the member blocks of the row it works on: the stripe walk from
// the bands it has read, the random-access reader by reading what is asked for. The
// assembly asks only for what it needs (a complete row: its data blocks).
class RowSource {
public:
    virtual ~RowSource() = default;

    // Sectors [first, first + count) of the block copy `where` of the current row. The bytes
    // may be changed by the assembly (a sector rebuilt in place) and stay valid until the
    // assembly returns.
    virtual BlockView Block(const BlockCopy& where, std::uint32_t first, std::uint32_t count) = 0;
};

} // namespace orvane
