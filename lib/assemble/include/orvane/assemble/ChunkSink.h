#pragma once

#include "orvane/geometry/WalkReport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// Where the stripe walk delivers the array's logical byte stream.
//
// The walk calls BeginRow() at the top of every row, then WriteChunk() for each chunk of the
// row's data blocks in logical order, and Finish() exactly once whenever it ends, however it
// ends. Chunks are 8192 bytes, or 4096 bytes when the block is 8 sectors.
class ChunkSink {
public:
    virtual ~ChunkSink() = default;

    // True to go on with the row; false ends the walk before the row (the user gave up a
    // destination, or the next fragment could not be opened).
    virtual bool BeginRow() = 0;

    // Appends length bytes. False means the bytes could not be stored (a write error, a full
    // disk): the walk ends at once and the sink has already told the user why.
    //
    // The bytes stay valid and unchanged until the sink's next BeginRow() or Finish() call,
    // so a sink may keep pointing at them until then instead of copying them (the walk hands
    // out pointers into its read buffers, and a block's chunks lie next to each other there).
    // A failure found only then is reported by that BeginRow() or Finish().
    virtual bool WriteChunk(const std::byte* data, std::size_t length) = 0;

    // Closes whatever the sink has open.
    virtual void Finish() = 0;

    // Image sectors of the rows being written that are lost (written as zeros), as the walk
    // finds them; before the row's chunks reach WriteChunk.
    virtual void NoteLost(const SectorRange& /*lost*/) {}
};

// Receives the walk's figures: ShowBytesCopied after every chunk, ShowPercent after every data
// block. Called on the walking thread; an implementation that feeds a display stores the
// figures and lets the display pick them up.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void ShowBytesCopied(std::int64_t bytesCopied) = 0;
    virtual void ShowPercent(int percent) = 0;
    // A member's reads fail: called when the failing member differs from the one shown
    // last, not for every failed read.
    virtual void ShowFailingMember(int slot, const std::string& devicePath) {
        static_cast<void>(slot);
        static_cast<void>(devicePath);
    }
    // A member was declared gone; rebuilt: the walk goes on, rebuilding every later block of
    // it from the others (else the walk ends).
    virtual void ShowMemberGone(const GoneMember& member, bool rebuilt) {
        static_cast<void>(member);
        static_cast<void>(rebuilt);
    }
};

} // namespace orvane
