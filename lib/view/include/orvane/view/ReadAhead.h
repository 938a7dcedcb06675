#pragma once

#include "orvane/view/ReplyPipe.h"
#include "orvane/view/VolumeSource.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace orvane::view {

// A range of the volume read before it is asked for: its bytes and what the read found.
struct FilledRange {
    std::uint64_t offset = 0;
    std::size_t length = 0;
    // From std::malloc: whoever takes the range owns them (the FUSE library frees a reply's
    // bytes itself once they are sent). Null when the pipe holds them instead.
    std::byte* bytes = nullptr;
    // The read end of a pipe holding exactly the range's bytes (then nothing was lost or
    // met), or -1. The pipe is the reader's until its next Take: what is left in it then
    // is thrown away.
    int pipe = -1;
    VolumeRead found;
};

// Reads the next range of a sequential reader on a thread of its own while the request before
// it is being answered: with direct I/O the kernel reads no further ahead than the one request
// it waits on, so the members' bytes and the reply's copy would otherwise take turns on one
// processor. What a range found (lost sectors, member faults) is reported only when it is
// taken, as if it had been read then. Memory: one range at a time.
class ReadAhead {
public:
    explicit ReadAhead(VolumeSource& volume);
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Waits for the read under way; frees what was never taken.
    ~ReadAhead();

    // From now on, ranges that read whole from the members are moved into pipes of
    // capacityBytes (ReplyPipe) instead of being copied, where the system gives such pipes.
    // False when it does not.
    bool UsePipes(std::size_t capacityBytes);

    // The range [offset, offset + length), waited for when its read is still under way; false
    // when the range read ahead is another (then dropped) or none was started.
    bool Take(std::uint64_t offset, std::size_t length, FilledRange& range);
    // Starts reading [offset, offset + length) ahead, dropping a range read ahead and never
    // taken. Does nothing while the read of another range is still under way: a reader that
    // jumped elsewhere does not wait for it.
    void Start(std::uint64_t offset, std::size_t length);

private:
    enum class State { Empty, Waiting, Reading, Done };

    void Work();
    void DropLocked();
    // Reads range (its offset and length set) into the pipe pipeIndex (-1: none) when it
    // reads whole, else into bytes of its own; called without the lock.
    void Fill(FilledRange& range, int pipeIndex);

    VolumeSource& volume_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Empty;
    bool abandoned_ = false; // the range being read is dropped once read
    bool stopping_ = false;
    FilledRange range_;
    int rangePipe_ = -1; // the pipe range_ is moved into, or -1
    ReplyPipe pipes_[2];
    int taken_ = -1; // the pipe handed out by the last Take: the reply still to send it
    std::thread worker_;
};

} // namespace orvane::view
