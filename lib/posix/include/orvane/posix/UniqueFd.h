#pragma once

namespace orvane::posix {

// Owns one file descriptor and closes it when it goes out of scope. Moving hands the
// descriptor on; -1 means none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }

    // Gives up ownership without closing.
    int Release() noexcept;

    // Closes the descriptor held (its answer is not looked at) and takes fd instead.
    void Reset(int fd = -1) noexcept;

    // Closes now: 0, or the errno of close(), which can be the first to report a failed
    // write-back. Closing when nothing is held answers 0.
    int Close() noexcept;

private:
    int fd_ = -1;
};

} // namespace orvane::posix
