/*
 * Owns a private anonymous mmap region of `bytes` bytes that holds sample data. Moving hands the
 * mapping over, and the destructor or a move assignment unmaps it. A zero size maps nothing.
 * Anonymous pages start zeroed, so any part left unwritten reads as zeros.
 */
#include "orvane/detect/SampleBuffer.h"

#include <new>
#include <sys/mman.h>
#include <utility>

namespace orvane::detect {

SampleBuffer::SampleBuffer(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) {
        return;
    }
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    data_ = static_cast<std::byte*>(memory);
    mapped_ = bytes;
}

// Leaves `other` with no mapping, so its destructor unmaps nothing.
SampleBuffer::SampleBuffer(SampleBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

SampleBuffer& SampleBuffer::operator=(SampleBuffer&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) {
            ::munmap(data_, mapped_);
        }
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, 0);
    }
    return *this;
}

SampleBuffer::~SampleBuffer() {
    if (data_ != nullptr) {
        ::munmap(data_, mapped_);
    }
}

} // namespace orvane::detect
