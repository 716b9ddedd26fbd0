/*
 * Maps a polygon's type number to the outline kind it is compiled as; a higher city-area level
 * only adds town areas, never buildings.
 */
#include "ObjectTypes.h"

namespace quarn {

uint8_t ClassifyPolygonType(uint32_t typeValue, int32_t cityAreaLevel) {
    switch (typeValue) {
    case 0x13:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
        return rkBuilding;
    case 0x01:
        return rkTownArea;
    case 0x02:
        return cityAreaLevel > 0 ? rkTownArea : rkNone;
    case 0x03:
        return cityAreaLevel > 1 ? rkTownArea : rkNone;
    default:
        return rkNone;
    }
}

} // namespace quarn
