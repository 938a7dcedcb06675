#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The image after the walk has written it: bytes put back into their place (sectors the
// retry pass recovered replace the zeros written for them).
class ImagePatch {
public:
    virtual ~ImagePatch() = default;

    // Writes length bytes at byte imageOffset of the image, which the walk has written
    // already. False when they could not all be written (the owner has been told why).
    virtual bool WriteAt(std::uint64_t imageOffset, const std::byte* data, std::size_t length) = 0;
};

} // namespace orvane
