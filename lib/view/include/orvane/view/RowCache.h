#pragma once

#include "orvane/geometry/WalkReport.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace orvane::view {

// One assembled piece of the image: its bytes and the image sectors in it that are lost.
struct CachedPiece {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;
    std::vector<SectorRange> lost;
};

// Assembled pieces of the image, the least recently used dropped first, so that the
// scattered metadata reads of a file system do not read and rebuild the same rows again.
// Bounded in bytes. Safe for any number of threads: a piece handed out stays valid while its
// holder keeps it, even after it is dropped here.
class RowCache {
public:
    explicit RowCache(std::uint64_t capacityBytes);

    std::shared_ptr<const CachedPiece> Find(std::uint64_t key);
    bool Contains(std::uint64_t key);
    void Insert(std::uint64_t key, std::shared_ptr<CachedPiece> piece);
    // A dropped piece no one holds any more, to be filled again (its bytes stale), or null.
    // Reusing them spares the allocator: fresh memory for every miss costs page faults.
    std::shared_ptr<CachedPiece> Spare();

private:
    using Order = std::list<std::uint64_t>; // most recently used first
    struct Slot {
        std::shared_ptr<CachedPiece> piece;
        Order::iterator place;
    };

    std::mutex mutex_;
    std::uint64_t capacity_;
    std::uint64_t used_ = 0;
    Order order_;
    std::unordered_map<std::uint64_t, Slot> slots_;
    std::vector<std::shared_ptr<CachedPiece>> spares_;
};

} // namespace orvane::view
