#pragma once

#include <cstddef>

namespace orvane::detect {

// Memory for one span of samples, handed out without being cleared first (every byte is
// written by the read or the XOR that fills it) and backed by huge pages where the system
// allows: clearing and faulting in hundreds of MiB page by page cost more than reading them
// from the page cache.
class SampleBuffer {
public:
    SampleBuffer() = default;
    explicit SampleBuffer(std::size_t bytes);
    SampleBuffer(SampleBuffer&& other) noexcept;
    SampleBuffer& operator=(SampleBuffer&& other) noexcept;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;
    ~SampleBuffer();

    std::byte* data() { return data_; }
    const std::byte* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

} // namespace orvane::detect
