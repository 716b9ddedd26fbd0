#pragma once
// Which objects are compiled, by the type the Polish format gives them: both readers
// classify through these, the OpenStreetMap reader after mapping tags to those types.
#include "store/MapFormat.h"

#include <cstdint>

namespace quarn {

/// The outline kind (rkBuilding, rkTownArea or rkNone) that a polygon type selects at this
/// city-area level: 0x13 and 0x6C to 0x6F are buildings; 0x01 is a town area, 0x02 from
/// level 1, 0x03 from level 2.
uint8_t ClassifyPolygonType(uint32_t typeValue, int32_t cityAreaLevel);

/// The type of a house-number point.
inline constexpr uint32_t HouseNumberType = 0x3300;

} // namespace quarn
