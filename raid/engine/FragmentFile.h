#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace orvane {

// One fragment file being written: created or truncated on Open, filled through a 1 MiB
// buffer so the disk sees large sequential writes whatever the chunk size, closed on Close.
//
// Every failure is detected, the close included, and keeps the system's reason (errno). Bytes
// handed to Append before a failure are on disk in order up to the point where the system
// refused them: a partial write is continued, never rewritten.
class FragmentFile {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    FragmentFile();
    ~FragmentFile(); // writes what is buffered and closes, without reporting
    FragmentFile(const FragmentFile&) = delete;
    FragmentFile& operator=(const FragmentFile&) = delete;

    // Creates the file or truncates an existing one (mode 0666 less the umask). Any file
    // still open here is closed first, and a failure to close it is reported.
    bool Open(const std::string& path);

    // Appends length bytes. False when the system refused a write; the file stays open until
    // Close and takes nothing more.
    bool Append(const std::byte* data, std::size_t length);

    // Writes what is buffered and closes. False when either step failed; the file is closed
    // in every case. Closing a file that is not open succeeds.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }

    // The errno of the last failure, 0 when there was none.
    int LastError() const { return lastError_; }

private:
    bool Flush();
    bool WriteAll(const std::byte* data, std::size_t length);

    int fd_ = -1;
    bool failed_ = false;
    int lastError_ = 0;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t buffered_ = 0;
};

} // namespace orvane
