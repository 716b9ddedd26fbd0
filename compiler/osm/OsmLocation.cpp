#include "OsmLocation.h"

#include "compiler/core/MapUnits.h"

namespace quarn {

TMapPoint MapPointOf(TOsmLocation location) {
    return {DegreesE7ToMapUnits(location.X), DegreesE7ToMapUnits(location.Y)};
}

std::optional<TOsmLocation> MeanLocation(std::span<const TOsmLocation> locations) {
    if (locations.size() >= 2 && locations.back() == locations.front())
        locations = locations.first(locations.size() - 1);
    if (locations.empty())
        return std::nullopt;
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (const TOsmLocation& location : locations) {
        sumX += location.X;
        sumY += location.Y;
    }
    // A mean lies between the least and the greatest value, so it fits 32 bits again.
    const int64_t count = int64_t(locations.size());
    return TOsmLocation{int32_t(MulDiv(sumX, 1, count)), int32_t(MulDiv(sumY, 1, count))};
}

} // namespace quarn
