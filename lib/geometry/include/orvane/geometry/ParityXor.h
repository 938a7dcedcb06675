#pragma once

#include <cstddef>

namespace orvane {

// target = sources[0] XOR sources[1] XOR ... XOR sources[sourceCount - 1], byte for byte over
// length bytes; with no source, target becomes zeros. Works in word-wide strips small enough
// to stay in the first-level cache, so each source is read once and the target written once.
// target may be sources[0] (the others are then folded into it), but no other source.
void XorSources(std::byte* target, const std::byte* const* sources, int sourceCount,
                std::size_t length);

} // namespace orvane
