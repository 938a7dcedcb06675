/*
 * Keeps one range of the volume read ahead on a worker thread. Start claims a buffer and marks it
 * Waiting; the worker marks it Reading, reads without the lock and marks it Done; Take hands it
 * over when offset and length match. A Take that does not match discards the range, or, while it
 * is still being read, sets abandoned_ so the worker discards it once the read ends.
 */
#include "ReadAhead.h"

#include <cstdlib>

namespace orvane::view {

ReadAhead::ReadAhead(VolumeSource& volume) : volume_(volume), worker_([this] { Work(); }) {}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joined first so the worker is no longer writing into range_.bytes when DropLocked frees it.
    worker_.join();
    DropLocked();
}

void ReadAhead::DropLocked() {
    std::free(range_.bytes);
    range_ = FilledRange{};
    state_ = State::Empty;
}

bool ReadAhead::Take(std::uint64_t offset, std::size_t length, FilledRange& range) {
    std::unique_lock lock(mutex_);
    if (state_ == State::Empty || abandoned_)
        return false;
    // A different request means this range was the wrong guess, so it is not kept for later.
    if (range_.offset != offset || range_.length != length) {
        if (state_ == State::Reading)
            abandoned_ = true;
        else
            DropLocked();
        return false;
    }
    // A matching range that is still Waiting or Reading is waited for until the worker marks it
    // Done.
    changed_.wait(lock, [this] { return state_ == State::Done; });
    range = std::move(range_);
    range_ = FilledRange{};
    state_ = State::Empty;
    return true;
}

void ReadAhead::Start(std::uint64_t offset, std::size_t length) {
    {
        const std::lock_guard lock(mutex_);
        if (state_ == State::Reading)
            return;
        if (state_ != State::Empty)
            DropLocked();
        auto* bytes = static_cast<std::byte*>(std::malloc(length));
        if (bytes == nullptr)
            return; // the request itself is read as it comes
        range_.offset = offset;
        range_.length = length;
        range_.bytes = bytes;
        state_ = State::Waiting;
    }
    changed_.notify_all();
}

void ReadAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || state_ == State::Waiting; });
        if (stopping_)
            return;
        state_ = State::Reading;
        const std::uint64_t offset = range_.offset;
        const std::size_t length = range_.length;
        std::byte* bytes = range_.bytes;
        // Unlocked for the read so Take and Start can run meanwhile; Start returns early while
        // state_ is Reading, so the buffer is not replaced under the read.
        lock.unlock();
        VolumeRead found = volume_.Read(offset, length, bytes);
        lock.lock();
        range_.found = std::move(found);
        state_ = State::Done;
        if (abandoned_) {
            abandoned_ = false;
            DropLocked();
        }
        changed_.notify_all();
    }
}

} // namespace orvane::view
