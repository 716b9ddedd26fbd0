#pragma once
// Working storage for the rings of one polygon section, reused from section to section.
#include "store/MapFormat.h"

#include <cstdint>
#include <vector>

namespace quarn {

/// The rings of the current "[POLYGON]" section, in the order of their lines.
struct TOutlineRings {
    std::vector<std::vector<TMapPoint>> Rings;
    std::vector<int32_t> PointCounts;
    int32_t RingCount = 0;
};

} // namespace quarn
