#pragma once

#include "orvane/assemble/ChunkSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::linearize {

// Where raid-linearize puts the image: fragment files through the arrangement writer
// (FragmentOutput) or one stream on standard output (StandardOutputSink). Besides taking the
// walk's chunks it says what it did, so the program can tell the user how far it got.
class ImageSink : public ChunkSink {
public:
    // Creates the first file (or takes standard output). False when it cannot; Failure() says
    // why, and nothing was created.
    virtual bool Open() = 0;

    // True once the sink ended the walk or lost bytes through its own trouble: a write or
    // create failure, no room left, a refused fragment. A job whose sink failed is not
    // complete, whatever the walk's figures say.
    virtual bool Failed() const = 0;

    // One line saying why the sink failed, when it has not been said yet; empty otherwise.
    virtual std::string Failure() const = 0;

    // Bytes of the image that are in the files, all of them together, or nothing when that
    // cannot be known (a write to a device failed).
    virtual std::optional<std::int64_t> BytesStored() const = 0;

    // The files written, in stream order.
    virtual std::vector<std::string> Files() const = 0;
};

} // namespace orvane::linearize
