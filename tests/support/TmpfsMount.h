#pragma once

// A size-limited tmpfs on a fresh folder (unmounted when destroyed), so that free space and a full
// destination are the kernel's own. Mounting needs root (CAP_SYS_ADMIN).

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <utility>

namespace orvane::test {

class TmpfsMount {
public:
    // Mounts a tmpfs of `size` ("30m") on `path`, which is created.
    TmpfsMount(std::string path, const std::string& size) : path_(std::move(path)) {
        std::filesystem::create_directory(path_);
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~TmpfsMount() {
        if (mounted_ && ::umount(path_.c_str()) != 0)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return mounted_; }
    // Why the mount failed.
    const std::string& Error() const { return error_; }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace orvane::test
