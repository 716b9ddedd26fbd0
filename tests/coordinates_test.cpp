// Decimal degrees to map units, and coordinate lines.
#include "compiler/Coordinates.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

using namespace quarn;

TEST(MulDiv, RoundsHalvesAwayFromZero) {
    EXPECT_EQ(MulDiv(5, 1, 2), 3);
    EXPECT_EQ(MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(MulDiv(7558000, 3600, 10000000), 2721);
    EXPECT_EQ(MulDiv(-333, 460800, 10000000), -15);
    EXPECT_EQ(MulDiv(4, 1, 3), 1);
    EXPECT_EQ(MulDiv(-4, 1, 3), -1);
}

struct TConversion {
    const char* text;
    int32_t units;
};

TEST(DegreesToMapUnits, ConvertsLikeTheReferenceTable) {
    const TConversion cases[] = {
        {"55.7558", 25692273}, {"37.6173", 17334052}, {"-37.6173", -17334052},
        {"55.756", 25692365},  {"37.618", 17334374},  {"-0.5", -230400},
        {".5", 230400},        {"123", 56678400},     {"-12", -5529600},
        {"89.9999999", 41472000}, {"55.12345678", 25400889}, {"1.5E-05", 7},
        {"-1.5E-05", -7},      {"-0.0000001", 0},     {"1.5e-05", 7},
        {" -37.6173", -17334052}, {"+1", 460800},     {"5.", 2304000},
        // A plain mantissa reads as the number written, whatever its digits.
        {"12.5E-05", 58}, {"15E-05", 69}, {"-5E-05", -23}, {"1.5E-0", 691200},
        {"1.5E-2000000000", 0}, {"9.9E-7", 0},
        // Only the final value has to fit 32 bits.
        {"4660.3377767", 2147483647}, {"-4660.3377767", -2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DegreesToMapUnits(c.text), c.units);
    }
}

struct TFailure {
    const char* text;
    const char* message;
};

TEST(DegreesToMapUnits, FailuresNameThePieceInCapitals) {
    const TFailure cases[] = {
        {"1E-5", "'1E-5' is not a valid integer value"},
        {"1.5e+02", "'5E+0200' is not a valid integer value"},
        {"55.7x", "'7X00000' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"(55", "'(55' is not a valid integer value"},
        {"55. 7", "' 700000' is not a valid integer value"},
        {"1.-5", "'-500000' is not a valid integer value"},
        {"1.5E-x", "'X' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
        {"4660.3377768", "'4660.3377768' is beyond the range of map coordinates"},
        {"-5000", "'-5000' is beyond the range of map coordinates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            DegreesToMapUnits(c.text);
            ADD_FAILURE() << "converted";
        } catch (const TConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

namespace {

struct TParsed {
    std::vector<TMapPoint> points;
    TMapBounds bounds = EmptyBounds;
    TMapPoint current{-1, -1};
    std::string error;
};

TParsed Parse(const std::string& line) {
    TParsed r;
    try {
        ParseDataLine(line, r.bounds, r.current, [&](TMapPoint p) { r.points.push_back(p); });
    } catch (const TConvertError& e) {
        r.error = e.what();
    }
    return r;
}

} // namespace

TEST(ParseDataLine, TwoPairsWidenTheBounds) {
    const TParsed r = Parse("Data0=(55.7558,37.6173),(55.756,37.618)");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.points, (std::vector<TMapPoint>{{17334052, 25692273}, {17334374, 25692365}}));
    EXPECT_EQ(r.bounds, (TMapBounds{17334052, 25692365, 17334374, 25692273}));
    EXPECT_EQ(r.current, (TMapPoint{17334374, 25692365}));
}

TEST(ParseDataLine, LayoutVariants) {
    const TMapPoint a{17334052, 25692273};
    const TMapPoint b{-17334052, 25692273};
    const struct {
        const char* line;
        std::vector<TMapPoint> points;
        const char* error;
    } cases[] = {
        {"Data0=(55.7558, -37.6173)", {b}, ""},
        {"Data0=(55.7558,37.6173) ", {a}, ""},
        {"Data0=(55.7558,37.6173)  ", {a}, ""},
        {"Data0=(55.7558,37.6173)   ", {a}, "'' is not a valid integer value"},
        {"Data0=", {}, "'' is not a valid integer value"},
        {"Data0=(55.7558,37.6173),(55.7558", {a}, "'' is not a valid integer value"},
        {"Data10=(55.7558,37.6173)", {}, "'(55' is not a valid integer value"},
        // Without the comma between pairs the next latitude loses its first digit.
        {"Data0=(55.7558,37.6173)(55.756,37.618)", {a, {17334374, 2652365}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const TParsed r = Parse(c.line);
        EXPECT_EQ(r.points, c.points);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(ParseDataLine, AFailingPairChangesNeitherPointNorBounds) {
    // The latitude of the second pair converts, its longitude does not: the current
    // point stays the first point, whole.
    const TParsed r = Parse("Data0=(55.7558,37.6173),(10,x)");
    EXPECT_EQ(r.points.size(), 1u);
    EXPECT_EQ(r.current, (TMapPoint{17334052, 25692273}));
    EXPECT_EQ(r.bounds, (TMapBounds{17334052, 25692273, 17334052, 25692273}));

    const TParsed none = Parse("Data0=");
    EXPECT_EQ(none.current, (TMapPoint{-1, -1}));
    EXPECT_EQ(none.bounds, EmptyBounds);
}

TEST(DegreesToMapUnits, CommonFormAgreesWithTheGeneralSteps) {
    // A leading blank sends the same number through the general steps.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        std::string text = (random() % 2 ? "-" : "") + std::to_string(random() % 4700);
        if (random() % 8) {
            text += '.';
            for (int d = int(random() % 10); d > 0; --d) text += char('0' + random() % 10);
        }
        int64_t fast = 0, general = 0;
        bool fastFailed = false, generalFailed = false;
        try { fast = DegreesToMapUnits(text); } catch (const TConvertError&) { fastFailed = true; }
        try { general = DegreesToMapUnits(" " + text); } catch (const TConvertError&) { generalFailed = true; }
        ASSERT_EQ(fastFailed, generalFailed) << text;
        ASSERT_EQ(fast, general) << text;
    }
}
