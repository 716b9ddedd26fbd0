#include "MapUnits.h"

namespace quarn {

using namespace units;

int32_t DegreesE7ToMapUnits(int32_t e7) {
    // The text of the value is its sign, the whole degrees and seven decimals, and a text
    // converts its magnitude and then takes the sign ("-0.0000001" is 0 units, like
    // "0.0000001"). So the same is done here, the decimals going through the very steps
    // that convert the decimals of a text.
    // The magnitude of any 32-bit value is below 215 degrees, far within 32 bits of units.
    const uint32_t magnitude = e7 < 0 ? uint32_t(0) - uint32_t(e7) : uint32_t(e7);
    const uint32_t degrees = magnitude / uint32_t(FractionScale);
    const uint32_t fraction = magnitude % uint32_t(FractionScale);
    const uint32_t units = degrees * uint32_t(UnitsPerDegree) + UnitsOfFraction(fraction);
    return e7 < 0 ? -int32_t(units) : int32_t(units);
}

} // namespace quarn
