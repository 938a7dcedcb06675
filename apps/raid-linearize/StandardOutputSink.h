#pragma once

#include "ImageSink.h"

#include <cstddef>
#include <memory>

namespace orvane::linearize {

// The image as one stream on standard output (-o -): never split, no free-space test. The
// descriptor is used as the shell gave it (a pipe, or a file opened for appending keeps
// appending); it is written through a 1 MiB buffer and never closed.
//
// After a failed write the sink refuses further rows and chunks, and BytesStored() counts
// exactly the bytes the system accepted.
class StandardOutputSink final : public ImageSink {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

    StandardOutputSink();

    bool Open() override { return true; }
    bool BeginRow() override { return error_ == 0; }
    bool WriteChunk(const std::byte* data, std::size_t length) override;
    void Finish() override { Flush(); }

    bool Failed() const override { return error_ != 0; }
    std::string Failure() const override;
    std::optional<std::int64_t> BytesStored() const override { return bytesStored_; }
    std::vector<std::string> Files() const override { return {"standard output"}; }

private:
    bool Flush();

    std::unique_ptr<std::byte[]> buffer_;
    std::size_t buffered_ = 0;
    std::int64_t bytesStored_ = 0;
    int error_ = 0;
};

} // namespace orvane::linearize
