/*
 * MemorySink keeps every chunk in memory and refuses rows or chunks once the test's thresholds are
 * reached. WriteAt may only overwrite bytes already stored, and rowStarts and chunkLengths show
 * where rows and chunks fell.
 */
#include "RecordingSinks.h"

namespace orvane::test {

bool MemorySink::BeginRow() {
    // rowStarts.size() is the 0-based index of the row being begun, so declineAtRow 2 lets rows 0
    // and 1 through and refuses the third.
    if (rowStarts.size() >= declineAtRow) {
        return false;
    }
    rowStarts.push_back(bytes.size());
    return true;
}

bool MemorySink::WriteChunk(const std::byte* data, std::size_t length) {
    if (chunkLengths.size() >= failAtChunk) {
        return false;
    }
    bytes.insert(bytes.end(), data, data + length);
    chunkLengths.push_back(length);
    if (onChunk) {
        onChunk(chunkLengths.size() - 1);
    }
    return true;
}

bool MemorySink::WriteAt(std::uint64_t imageOffset, const std::byte* data, std::size_t length) {
    if (imageOffset > bytes.size() || length > bytes.size() - imageOffset) {
        return false;
    }
    std::copy(data, data + length, bytes.begin() + static_cast<std::ptrdiff_t>(imageOffset));
    ++patches;
    return true;
}

} // namespace orvane::test
