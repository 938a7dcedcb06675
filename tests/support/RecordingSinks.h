#pragma once

#include "orvane/assemble/ChunkSink.h"
#include "orvane/assemble/ImagePatch.h"
#include "orvane/geometry/ArrangementJob.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// Keeps everything the walk hands over (and what the retry pass puts back): the bytes, the length
// of every chunk, the byte count at the top of every row, and how often Finish() came.
class MemorySink : public ChunkSink, public ImagePatch {
public:
    // Bytes put back into their place (the retry pass); false past the bytes kept.
    bool WriteAt(std::uint64_t imageOffset, const std::byte* data, std::size_t length) override;

    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override { ++finishCalls; }

    std::vector<std::byte> bytes;
    std::vector<std::size_t> chunkLengths;
    std::vector<std::size_t> rowStarts; // bytes.size() at each BeginRow()
    int finishCalls = 0;
    int patches = 0; // WriteAt calls

    // Test hooks: BeginRow() answers false from this row on (0-based); WriteChunk() answers
    // false from this chunk on; onChunk runs after each stored chunk.
    std::size_t declineAtRow = SIZE_MAX;
    std::size_t failAtChunk = SIZE_MAX;
    std::function<void(std::size_t chunkIndex)> onChunk;
};

// Counts the progress calls and keeps the figures.
class RecordingProgress : public ProgressSink {
public:
    void ShowBytesCopied(std::int64_t bytesCopied) override { byteFigures.push_back(bytesCopied); }
    void ShowPercent(int percent) override { percentFigures.push_back(percent); }
    void ShowFailingMember(int slot, const std::string&) override { failingSlots.push_back(slot); }
    void ShowMemberGone(const GoneMember& member, bool rebuilt) override {
        gone.push_back({member, rebuilt});
    }

    std::vector<std::int64_t> byteFigures;
    std::vector<int> percentFigures;
    std::vector<int> failingSlots; // each ShowFailingMember
    std::vector<std::pair<GoneMember, bool>> gone;
};

} // namespace orvane::test
