#pragma once

#include "orvane/geometry/WalkReport.h"

#include <ostream>

namespace orvane {

// Readable GoogleTest messages for walk results.
inline void PrintTo(const SectorRange& range, std::ostream* out) {
    *out << "{start " << range.start << ", count " << range.count << "}";
}

} // namespace orvane
