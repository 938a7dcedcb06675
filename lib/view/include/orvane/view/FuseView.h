#pragma once

#include "orvane/view/ReadAhead.h"
#include "orvane/view/ServedFiles.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

struct fuse;
struct fuse_bufvec;

namespace orvane {
class RescueMap;
}

namespace orvane::view {

class VolumeSource;
struct VolumeRead;

// The FUSE file system of the view: a read-only folder of the served files, every file read
// with direct I/O (no read-ahead, no page cache: an error is exact to the 512-byte sector,
// and what is read is what the members hold now).
class FuseView {
public:
    // say: one line for the user (an unreadable member range); called from any thread.
    FuseView(VolumeSource& volume, std::vector<ServedFile> files, bool lostAsZeros, RescueMap* map,
             std::function<void(const std::string&)> say);
    FuseView(const FuseView&) = delete;
    FuseView& operator=(const FuseView&) = delete;
    ~FuseView();

    // Mounts read-only on mountPoint, with the extra mount options given ("allow_root").
    // Empty on success, else why not.
    std::string Mount(const std::string& mountPoint, const std::string& extraOptions);
    // Answers requests until the view is unmounted (by us or by fusermount3 -u). 0, or
    // libfuse's error.
    int Serve();

    const std::vector<ServedFile>& Files() const { return files_; }
    // Whether replies may be sent from pipes (ReplyPipe), asked once when the kernel connects.
    bool UseReplyPipes();
    unsigned LargestRead() const { return largestRead_; }

    // What the FUSE callbacks ask, in this file system's terms.
    // Attributes of "/" or "/name": 0 or -ENOENT.
    int Attributes(const char* path, struct stat& info) const;
    // The index of the file at path (for reading only), or -ENOENT / -EROFS.
    int OpenFile(const char* path, int flags) const;
    // Reads from file `index`: 0 with the bytes delivered in reply (from std::malloc, for the
    // FUSE library to send and free), or -EIO where the first sector is lost.
    int ReadFile(std::size_t index, std::size_t size, std::uint64_t offset,
                 struct fuse_bufvec*& reply);

private:
    int FileOf(const char* path) const; // index, or -1
    void Report(const VolumeRead& read);

    VolumeSource& volume_;
    std::vector<ServedFile> files_;
    bool lostAsZeros_;
    RescueMap* map_;
    std::function<void(const std::string&)> say_;
    std::mutex sayMutex_;
    int faultsSaid_ = 0;
    std::time_t mountTime_ = 0;
    // Where a copy's next request starts (only the one loop thread reads files).
    std::uint64_t nextSequential_ = UINT64_MAX;
    ReadAhead readAhead_;
    unsigned largestRead_ = 1 << 20; // the largest request the kernel makes
    std::size_t pipeBytes_ = 0;      // the pipes replies are sent from, 0: none
    struct fuse* fuse_ = nullptr;
    bool mounted_ = false;
};

} // namespace orvane::view
