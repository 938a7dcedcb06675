#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orvane::test {

// Why raid-mount cannot be tried here (no /dev/fuse, not root), or empty.
std::string MountUnavailable();

// raid-mount running as a child process in the foreground, its messages kept in a file.
// Destroying it kills the program and clears its mount, whatever state it was left in.
class RunningMount {
public:
    // Starts raid-mount with args (members and options); the mount point goes last.
    // With asUser (uid and gid), it runs as that user.
    RunningMount(const std::vector<std::string>& args, const std::string& mountPoint,
                 const std::pair<uid_t, gid_t>* asUser = nullptr);
    RunningMount(const RunningMount&) = delete;
    RunningMount& operator=(const RunningMount&) = delete;
    ~RunningMount();

    // Waits (up to 20 s) until volume.img is served; false when the program ended first.
    bool WaitServed();
    // Waits (up to 20 s) until its messages hold text; false when the program ended first.
    bool WaitSaid(const std::string& text);
    // Sends signal; returns the exit status once it has ended (-1: ended by a signal), or -2
    // when it is still running after waitSeconds.
    int Signal(int signal, int waitSeconds = 20);
    // Waits for the end without signalling (the exit status, as Signal).
    int Wait(int waitSeconds = 20);
    std::string Messages() const;
    const std::string& MountPoint() const { return mountPoint_; }
    std::string File(const std::string& name) const { return mountPoint_ + "/" + name; }

private:
    std::string mountPoint_;
    std::string messagesPath_;
    pid_t child_ = -1;
    int status_ = -2;
};

// raid-mount run to its end (for runs that refuse): exit status and messages.
struct MountResult {
    int exitStatus = -1;
    std::string messages;
};
MountResult RunMountToEnd(const std::vector<std::string>& args, const std::string& mountPoint);

// Reads count bytes at offset with pread: the bytes delivered, and the errno of the read
// that failed (0 when none did).
struct PreadResult {
    std::vector<std::byte> bytes;
    int error = 0;
};
PreadResult PreadFile(const std::string& path, std::uint64_t offset, std::size_t count);

// Leaves the mount point empty of any mount (lazily, as cleanup).
void ClearMount(const std::string& mountPoint);

bool Contains(const std::string& text, const std::string& part);

} // namespace orvane::test
