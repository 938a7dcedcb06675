#pragma once

#include "engine/ArrangementJob.h"
#include "engine/ChunkSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::test {

// Keeps everything the walk hands over: the bytes, the length of every chunk, the byte
// count at the top of every row, and how often Finish() came.
class MemorySink : public ChunkSink {
public:
    bool BeginRow() override;
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override { ++finishCalls; }

    std::vector<std::byte> bytes;
    std::vector<std::size_t> chunkLengths;
    std::vector<std::size_t> rowStarts; // bytes.size() at each BeginRow()
    int finishCalls = 0;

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

    std::vector<std::int64_t> byteFigures;
    std::vector<int> percentFigures;
};

} // namespace orvane::test
