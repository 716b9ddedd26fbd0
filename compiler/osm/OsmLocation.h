#pragma once
// Locations of OpenStreetMap objects: whole numbers of 1e-7 degrees, as OpenStreetMap
// stores them, and the map units they become.
#include "store/MapFormat.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quarn {

/// One location in 1e-7 degrees: X is the longitude, Y the latitude.
struct TOsmLocation {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TOsmLocation&, const TOsmLocation&) = default;
};

/// The location in map units, converted as its seven-decimal text would be.
TMapPoint MapPointOf(TOsmLocation location);

/// The mean of the locations of a way's nodes, each axis rounded to the nearest 1e-7
/// degree, halves away from zero. A last location equal to the first closes the way and
/// counts once: the locations are all that is known here, so "equal" means the same
/// location, not the same node. Sums are taken in 64 bits, so any count of nodes adds up
/// exactly. Empty when there are no locations.
std::optional<TOsmLocation> MeanLocation(std::span<const TOsmLocation> locations);

} // namespace quarn
