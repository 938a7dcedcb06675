#pragma once

#include <cstddef>

namespace orvane::view {

// A pipe that carries a reply's bytes from the members' page cache to the FUSE device
// without their being copied on the way (splice): the only copy left is the kernel's, into
// the reader's buffer. Both ends non-blocking, so a member read that does not fit fails
// instead of waiting for a reader that never comes.
class ReplyPipe {
public:
    ReplyPipe() = default;
    ReplyPipe(const ReplyPipe&) = delete;
    ReplyPipe& operator=(const ReplyPipe&) = delete;
    ~ReplyPipe();

    // Makes the pipe hold capacityBytes at least. False (and no pipe) when the system does not
    // give one that large to this user.
    bool Open(std::size_t capacityBytes);
    bool IsOpen() const { return readFd_ >= 0; }
    int ReadEnd() const { return readFd_; }
    int WriteEnd() const { return writeFd_; }

    // Throws away what the pipe holds (a range read ahead and never sent, or part of one).
    // False when it cannot be emptied (then it is closed).
    bool Empty();
    void Close();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

} // namespace orvane::view
