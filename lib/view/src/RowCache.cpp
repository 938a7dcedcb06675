#include "orvane/view/RowCache.h"

namespace orvane::view {

namespace {

// Enough for the threads that miss at the same time.
constexpr std::size_t kSpares = 64;

} // namespace

RowCache::RowCache(std::uint64_t capacityBytes) : capacity_(capacityBytes) {}

std::shared_ptr<const CachedPiece> RowCache::Find(std::uint64_t key) {
    const std::lock_guard lock(mutex_);
    const auto found = slots_.find(key);
    if (found == slots_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, found->second.place);
    return found->second.piece;
}

bool RowCache::Contains(std::uint64_t key) {
    const std::lock_guard lock(mutex_);
    return slots_.contains(key);
}

std::shared_ptr<CachedPiece> RowCache::Spare() {
    const std::lock_guard lock(mutex_);
    if (spares_.empty())
        return nullptr;
    std::shared_ptr<CachedPiece> piece = std::move(spares_.back());
    spares_.pop_back();
    return piece;
}

void RowCache::Insert(std::uint64_t key, std::shared_ptr<CachedPiece> piece) {
    const std::uint64_t size = piece->size;
    if (size > capacity_)
        return;
    const std::lock_guard lock(mutex_);
    if (slots_.contains(key))
        return; // another thread assembled the same piece at the same time
    while (used_ + size > capacity_ && !order_.empty()) {
        const auto oldest = slots_.find(order_.back());
        used_ -= oldest->second.piece->size;
        // Held by nobody else (every holder got it from here, under this lock): reusable.
        if (oldest->second.piece.use_count() == 1 && spares_.size() < kSpares)
            spares_.push_back(std::move(oldest->second.piece));
        slots_.erase(oldest);
        order_.pop_back();
    }
    order_.push_front(key);
    slots_.emplace(key, Slot{std::move(piece), order_.begin()});
    used_ += size;
}

} // namespace orvane::view
