// OpenStreetMap locations: 1e-7 degrees into map units, and the mean location of a way.
#include "compiler/osm/OsmLocation.h"

#include "compiler/core/MapUnits.h"
#include "compiler/polish/Coordinates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// The value as a map line writes it: sign, whole degrees, seven decimals.
std::string SevenDecimals(int32_t e7) {
    const int64_t magnitude = e7 < 0 ? -int64_t(e7) : int64_t(e7);
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", e7 < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 10000000),
                  static_cast<long long>(magnitude % 10000000));
    return text;
}

// The text converted each way a map line may convert it: the one-pass reading, the reading
// a word at a time inside a line, and the general steps (which a leading blank forces). All
// three agree with the conversion from the integer.
void ExpectSameAsText(int32_t e7) {
    const std::string text = SevenDecimals(e7);
    const int32_t units = DegreesE7ToMapUnits(e7);
    ASSERT_EQ(units, DegreesToMapUnits(text)) << text;
    const std::string line = text + ",";
    int32_t inLine = 0;
    ASSERT_EQ(detail::ConvertField(line, 0, ',', inLine), text.size()) << text;
    ASSERT_EQ(units, inLine) << text;
    ASSERT_EQ(units, DegreesToMapUnits(" " + text)) << text;
}

} // namespace

TEST(DegreesE7ToMapUnits, GivesWhatTheSevenDecimalTextGives) {
    constexpr int32_t Degree = 10000000;
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    // Around whole degrees and the ends of the range, each on both sides of zero: a text
    // converts its magnitude, then takes the sign.
    std::vector<int32_t> magnitudes = {437384176, Max - 1, Max};
    for (const int32_t degrees : {0, 1, 90, 180})
        for (const int32_t step : {-1, 0, 1, 2})
            if (degrees * Degree + step >= 0)
                magnitudes.push_back(degrees * Degree + step);
    for (const int32_t magnitude : magnitudes) {
        ExpectSameAsText(magnitude);
        ExpectSameAsText(-magnitude);
    }
    ExpectSameAsText(Min);

    // Every value of a degree's decimals, where the two rounding steps of the text could
    // part from a formula that rounds once; the whole degrees only add whole units.
    // (They round differently for about one value in a hundred.) The text is counted up
    // in place: formatting ten million texts would cost seconds.
    std::string text = "43.0000000";
    for (int32_t f = 0; f < Degree; ++f) {
        ASSERT_EQ(DegreesE7ToMapUnits(43 * Degree + f), DegreesToMapUnits(text)) << text;
        size_t digit = text.size() - 1;
        while (text[digit] == '9')
            text[digit--] = '0';
        ++text[digit]; // past "43.9999999" the text is no longer read
    }

    std::mt19937 random(20261216);
    std::uniform_int_distribution<int32_t> anyValue(Min, Max);
    std::uniform_int_distribution<int32_t> onEarth(-180 * Degree, 180 * Degree);
    for (int i = 0; i < 150000; ++i) {
        ExpectSameAsText(anyValue(random));
        ExpectSameAsText(onEarth(random));
    }
}

TEST(DegreesE7ToMapUnits, KnownValues) {
    EXPECT_EQ(DegreesE7ToMapUnits(437384176), DegreesToMapUnits("43.7384176"));
    EXPECT_EQ(DegreesE7ToMapUnits(-1), 0); // "-0.0000001"
    EXPECT_EQ(DegreesE7ToMapUnits(1800000000), 180 * MapUnitsPerDegree);
    EXPECT_EQ(DegreesE7ToMapUnits(-900000000), -90 * MapUnitsPerDegree);
    EXPECT_EQ(MapPointOf({1800000000, -900000000}),
              (TMapPoint{180 * MapUnitsPerDegree, -90 * MapUnitsPerDegree}));
}

struct TMeanCase {
    const char* what;
    std::vector<TOsmLocation> locations;
    TOsmLocation mean;
};

TEST(MeanLocation, RoundsHalvesAwayFromZeroAndCountsTheClosingNodeOnce) {
    const TMeanCase cases[] = {
        {"one node", {{5, -7}}, {5, -7}},
        {"two nodes, exact", {{10, 20}, {30, 40}}, {20, 30}},
        {"tie rounds up", {{0, 0}, {1, 3}}, {1, 2}},
        {"negative tie rounds down", {{0, 0}, {-1, -3}}, {-1, -2}},
        {"below the tie", {{0, 0}, {0, 0}, {1, -1}}, {0, 0}},
        {"above the tie", {{0, 0}, {2, -2}, {0, 0}, {0, 1}}, {1, 0}},
        {"unclosed triangle", {{0, 0}, {10, 0}, {0, 10}}, {3, 3}},
        // Counted twice, the closing node would pull the mean to 9/4, which rounds to 2.
        {"closed triangle", {{0, 0}, {9, 0}, {0, 9}, {0, 0}}, {3, 3}},
        {"closed square", {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}}, {0, 0}},
        {"two equal nodes", {{7, 8}, {7, 8}}, {7, 8}},
        {"extremes",
         {{INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX - 2, INT32_MIN + 2}},
         {INT32_MAX - 1, INT32_MIN + 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TOsmLocation> mean = MeanLocation(c.locations);
        ASSERT_TRUE(mean.has_value());
        EXPECT_EQ(mean->X, c.mean.X);
        EXPECT_EQ(mean->Y, c.mean.Y);
    }
}

TEST(MeanLocation, IsEmptyWithoutLocations) {
    EXPECT_FALSE(MeanLocation({}).has_value());
}

TEST(MeanLocation, SumsManyNodesWithoutOverflow) {
    const std::vector<TOsmLocation> locations(100000, TOsmLocation{INT32_MAX, INT32_MIN});
    std::vector<TOsmLocation> open = locations;
    open.push_back({0, 0}); // not closed: the last differs from the first
    const std::optional<TOsmLocation> mean = MeanLocation(open);
    ASSERT_TRUE(mean.has_value());
    EXPECT_EQ(mean->X, MulDiv(int64_t(INT32_MAX) * 100000, 1, 100001));
    EXPECT_EQ(mean->Y, MulDiv(int64_t(INT32_MIN) * 100000, 1, 100001));
}
