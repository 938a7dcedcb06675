#pragma once

#include "orvane/posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane {

// One fragment file being written: an opened descriptor filled in large sequential writes
// whatever the chunk size, closed on Close. Opening, checking and emptying the file is the
// arrangement writer's business; this only writes.
//
// Appended bytes that follow each other in memory (the chunks of one block in the walk's read
// buffers) are kept as one run, by pointer, until Release: a run of 64 KiB or more is then
// written straight from the caller's memory, a shorter one is copied into a 1 MiB buffer. The
// caller keeps appended bytes valid until Release or Close (the chunk sink's contract: until
// the next row).
//
// Every failure is detected, the close included, and keeps the system's reason (errno). Bytes
// handed to Append before a failure are on disk in order up to the point where the system
// refused them: a partial write is continued, never rewritten.
class FragmentFile {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    // A kept run at least this long is written straight from the caller's memory.
    static constexpr std::size_t kDirectBytes = std::size_t{64} << 10;

    FragmentFile();
    ~FragmentFile(); // writes what is buffered and closes, without reporting
    FragmentFile(const FragmentFile&) = delete;
    FragmentFile& operator=(const FragmentFile&) = delete;

    // Takes an opened file to write from its current position. Any file still open here is
    // closed first; false when that close failed (the new file is not taken).
    bool Adopt(posix::UniqueFd fd);

    // Appends length bytes, which must stay valid until Release or Close. False when the
    // system refused a write; the file stays open until Close and takes nothing more.
    bool Append(const std::byte* data, std::size_t length);

    // Writes or copies the kept run, after which the caller may reuse the bytes it appended.
    // False when the system refused a write.
    bool Release();

    // Writes the kept run and what is buffered, and waits until the system has them on the
    // disk (fdatasync). False when a step failed.
    bool Sync();

    // Writes what is buffered and closes; with sync, waits until the bytes are on the disk
    // first. False when a step failed; the file is closed in every case. Closing a file that
    // is not open succeeds.
    bool Close(bool sync = false);

    bool IsOpen() const { return fd_.IsOpen(); }

    // Bytes the system has accepted into this file since it was adopted.
    std::int64_t BytesWritten() const { return written_; }

    // The errno of the last failure, 0 when there was none.
    int LastError() const { return lastError_; }

private:
    bool Flush();
    bool Write(const std::byte* data, std::size_t length);

    posix::UniqueFd fd_;
    bool failed_ = false;
    int lastError_ = 0;
    std::int64_t written_ = 0;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t buffered_ = 0;
    const std::byte* run_ = nullptr; // kept run of appended bytes, not yet written or copied
    std::size_t runLength_ = 0;
};

} // namespace orvane
