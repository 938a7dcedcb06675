#pragma once

// Drives a chunk sink the way the stripe walk does (BeginRow at the top of every row, the
// row's chunks, Finish once at the end) with a stream whose every byte is known from its
// offset, so fragment files can be checked byte for byte.

#include "orvane/assemble/ChunkSink.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvane::test {

// Byte at offset i of the test stream: no period at any power of two, so a chunk written at
// the wrong place or twice shows.
inline std::byte StreamByte(std::uint64_t i) {
    return static_cast<std::byte>((i * 2654435761u) >> 13 ^ i >> 9);
}

inline std::vector<std::byte> StreamBytes(std::uint64_t offset, std::size_t length) {
    std::vector<std::byte> bytes(length);
    for (std::size_t k = 0; k < length; ++k)
        bytes[k] = StreamByte(offset + k);
    return bytes;
}

enum class FakeWalkEnd { Completed, Declined, WriteFailed };

struct FakeWalkResult {
    FakeWalkEnd end = FakeWalkEnd::Completed;
    std::uint64_t bytesAccepted = 0; // chunks the sink said yes to
};

inline FakeWalkResult RunFakeWalk(ChunkSink& sink, int rows, int chunksPerRow,
                                  std::size_t chunkBytes) {
    FakeWalkResult result;
    // One row's bytes, side by side as a block's chunks are in the walk's buffers, valid until
    // the next row begins or the sink finishes.
    std::vector<std::byte> rowBytes;
    for (int row = 0; row < rows && result.end == FakeWalkEnd::Completed; ++row) {
        if (!sink.BeginRow()) {
            result.end = FakeWalkEnd::Declined;
            break;
        }
        rowBytes = StreamBytes(result.bytesAccepted, chunkBytes * chunksPerRow);
        for (int chunk = 0; chunk < chunksPerRow; ++chunk) {
            const std::byte* bytes = rowBytes.data() + chunk * chunkBytes;
            if (!sink.WriteChunk(bytes, chunkBytes)) {
                result.end = FakeWalkEnd::WriteFailed;
                break;
            }
            result.bytesAccepted += chunkBytes;
        }
    }
    sink.Finish();
    return result;
}

inline std::vector<std::byte> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k)
        bytes[k] = static_cast<std::byte>(chars[k]);
    return bytes;
}

// True when the file holds exactly the stream's bytes from offset on.
inline bool FileHoldsStream(const std::string& path, std::uint64_t offset) {
    const std::vector<std::byte> bytes = ReadWholeFile(path);
    return bytes == StreamBytes(offset, bytes.size());
}

} // namespace orvane::test
