/*
 * Prefetches one byte range of the volume on a worker thread so a later request for exactly that
 * range is already filled. Start records the range and wakes the worker, Work reads it through
 * Fill with the mutex released, and Take hands the result to the caller or discards it. The range,
 * its state, the chosen pipe and the abandon flag are shared under one mutex and signalled through
 * one condition variable. A filled range arrives either as a pipe's read end holding spliced data
 * or as a malloc'd buffer that the taker then owns.
 */
#include "orvane/view/ReadAhead.h"

#include <cstdlib>

namespace orvane::view {

// The worker starts at once and sleeps in Work until Start sets Waiting or the destructor sets
// stopping_.
ReadAhead::ReadAhead(VolumeSource& volume) : volume_(volume), worker_([this] { Work(); }) {}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The join waits for any Fill in progress, so the range is dropped only once the worker no
    // longer touches it.
    worker_.join();
    DropLocked();
}

bool ReadAhead::UsePipes(std::size_t capacityBytes) {
    const std::lock_guard lock(mutex_);
    for (ReplyPipe& pipe : pipes_) {
        if (!pipe.Open(capacityBytes)) {
            pipes_[0].Close();
            return false;
        }
    }
    return true;
}

void ReadAhead::DropLocked() {
    std::free(range_.bytes);
    if (range_.pipe >= 0)
        pipes_[rangePipe_].Empty();
    range_ = FilledRange{};
    rangePipe_ = -1;
    state_ = State::Empty;
}

// A request that does not match the prefetched offset and length exactly discards it: at once if
// finished, or through abandoned_ once the worker is done. The caller then reads by itself.
bool ReadAhead::Take(std::uint64_t offset, std::size_t length, FilledRange& range) {
    std::unique_lock lock(mutex_);
    // Cleared first, so a failed take leaves no pipe marked as being sent from.
    taken_ = -1;
    if (state_ == State::Empty || abandoned_)
        return false;
    if (range_.offset != offset || range_.length != length) {
        if (state_ == State::Reading)
            abandoned_ = true;
        else
            DropLocked();
        return false;
    }
    changed_.wait(lock, [this] { return state_ == State::Done; });
    if (range_.bytes == nullptr && range_.pipe < 0) {
        DropLocked(); // no memory for it: read as it comes
        return false;
    }
    range = std::move(range_);
    if (range.pipe >= 0)
        taken_ = rangePipe_;
    range_ = FilledRange{};
    rangePipe_ = -1;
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
        range_.offset = offset;
        range_.length = length;
        // Not the pipe the reply being made now is sent from.
        rangePipe_ = -1;
        // Picks the first open pipe that the caller is not sending from: with taken_ at 0 it takes
        // pipe 1, with taken_ at -1 it takes pipe 0.
        for (int i = 0; i < 2 && rangePipe_ < 0; ++i) {
            if (i != taken_ && pipes_[i].IsOpen())
                rangePipe_ = i;
        }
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
        FilledRange range;
        range.offset = range_.offset;
        range.length = range_.length;
        const int pipeIndex = rangePipe_;
        // Unlocked during the read, so Start and a mismatching Take do not block behind the
        // device.
        lock.unlock();
        Fill(range, pipeIndex);
        lock.lock();
        range_ = std::move(range);
        state_ = State::Done;
        if (abandoned_) {
            abandoned_ = false;
            DropLocked();
        }
        changed_.notify_all();
    }
}

void ReadAhead::Fill(FilledRange& range, int pipeIndex) {
    if (pipeIndex >= 0) {
        ReplyPipe& pipe = pipes_[pipeIndex];
        if (pipe.Empty() && volume_.MoveStraight(range.offset, range.length, pipe.WriteEnd())) {
            range.pipe = pipe.ReadEnd();
            return;
        }
        // A failed splice may have left part of the range in the pipe. It is drained before the
        // buffer path, and Empty closes the pipe if it cannot be drained.
        pipe.Empty();
    }
    range.bytes = static_cast<std::byte*>(std::malloc(range.length));
    if (range.bytes != nullptr)
        range.found = volume_.Read(range.offset, range.length, range.bytes);
}

} // namespace orvane::view
