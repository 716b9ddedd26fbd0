#pragma once
// Map units (1/460800 degree) and the integer steps that turn degrees into them. Both
// readers convert through these: the Polish reader from decimal text, the OpenStreetMap
// reader from whole 1e-7 degrees. Sharing the rounding of the seven decimals is what makes
// a location give exactly what its seven-decimal text gives.
#include "store/MapFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarn {

/// a × b / c with the product in 64 bits, rounded to the nearest, halves away from zero.
constexpr int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    const int64_t product = a * b;
    int64_t quotient = product / c;
    const int64_t remainder = product % c;
    if (2 * (remainder < 0 ? -remainder : remainder) >= (c < 0 ? -c : c))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return quotient;
}

namespace units {

inline constexpr int64_t SecondsPerDegree = 3600;
inline constexpr int64_t UnitsPerDegree = MapUnitsPerDegree;
inline constexpr int64_t UnitsPerSecond = UnitsPerDegree / SecondsPerDegree; // 128
static_assert(UnitsPerSecond * SecondsPerDegree == UnitsPerDegree);
inline constexpr int64_t FractionScale = 10000000; // seven decimals
inline constexpr size_t FractionDigits = 7;

// The fixed-point steps for the seven decimals `f` of a non-negative number, in map
// units. With every operand known not to be negative and the divisors constant, the
// three MulDiv fold into two divisions by constants, which become multiplications:
//   s = MulDiv(f, 3600, 10^7) = (9f + 12500) / 25000, both sides divided by 400.
//   c = MulDiv(s, 10^7, 3600) = (25000s + 4) / 9, as a remainder of 4.5 ninths cannot
//       occur; so 25000s - 9c = m(s) = (25000s + 4) mod 9 - 4, from -4 to 4.
//   r = MulDiv(f - c, 460800, 10^7), the nearest of 144(f - c) / 3125, never a tie as
//       3125 is odd: (144(f - c) + 1562) / 3125 rounded down, for either sign.
//   128s + r = (400000s + 144f - 144c + 1562) / 3125 rounded down, and
//   400000s - 144c = 16 m(s): what the rounded seconds leave is in a table by s.
struct TSecondsCorrection {
    std::array<int8_t, 3601> m{};
    constexpr TSecondsCorrection() {
        for (int32_t s = 0; s <= 3600; ++s)
            m[size_t(s)] = int8_t((25000 * s + 4) % 9 - 4);
    }
};
inline constexpr TSecondsCorrection SecondsCorrection;

inline uint32_t UnitsOfFraction(uint32_t f) {
    const uint32_t seconds = (9 * f + 12500) / 25000;
    return uint32_t(int32_t(144 * f + 1562) + 16 * SecondsCorrection.m[seconds]) / 3125;
}

} // namespace units

/// A coordinate held as a whole number of 1e-7 degrees, as OpenStreetMap holds them, in
/// map units: exactly what the Polish reader's DegreesToMapUnits gives for the same value
/// written with seven decimals (-1 as "-0.0000001", 1800000000 as "180.0000000"). Every
/// 32-bit value has such a text and converts; nothing throws. Integer steps only, no
/// division but by constants.
int32_t DegreesE7ToMapUnits(int32_t e7);

} // namespace quarn
