// Decimal degrees to map units, and coordinate lines.
#include "compiler/core/MapUnits.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/Errors.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <system_error>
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
        {"55.7558", 25692273},
        {"37.6173", 17334052},
        {"-37.6173", -17334052},
        {"55.756", 25692365},
        {"37.618", 17334374},
        {"-0.5", -230400},
        {".5", 230400},
        {"123", 56678400},
        {"-12", -5529600},
        {"89.9999999", 41472000},
        {"55.12345678", 25400889},
        {"1.5E-05", 7},
        {"-1.5E-05", -7},
        {"-0.0000001", 0},
        {"1.5e-05", 7},
        {" -37.6173", -17334052},
        {"+1", 460800},
        {"5.", 2304000},
        // A plain mantissa reads as the number written, whatever its digits.
        {"12.5E-05", 58},
        {"15E-05", 69},
        {"-5E-05", -23},
        {"1.5E-0", 691200},
        {"1.5E-2000000000", 0},
        {"9.9E-7", 0},
        // Only the final value has to fit 32 bits.
        {"4660.3377767", 2147483647},
        {"-4660.3377767", -2147483647},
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

namespace {

// The general steps, reached through a leading blank (a text that begins with its point
// goes there anyway, and a blank before it would fail), or the failure's message.
struct TOutcome {
    int32_t units = 0;
    std::string error;
    bool operator==(const TOutcome&) const = default;
};

TOutcome General(const std::string& text) {
    try {
        return {DegreesToMapUnits(text[0] == '.' ? text : " " + text), ""};
    } catch (const TConvertError& e) {
        return {0, e.what()};
    }
}

// The common form that is read a word at a time: an optional minus, one to three digits,
// a point, and one or more decimals.
bool IsCommonForm(const std::string& text) {
    const size_t from = text[0] == '-' ? 1 : 0;
    const size_t point = text.find('.');
    return point != std::string::npos && point > from && point - from <= 3 &&
           point + 1 < text.size();
}

// A number followed by `stop`, and what the common-form path makes of it: nothing when it
// passes the number on, else the value (the stop must be where it was found).
std::optional<int32_t> Common(const std::string& text, char stop) {
    const std::string field = text + stop + "rest of the line";
    const char* const begin = field.data();
    int32_t value = 0;
    const char* at = detail::ConvertCommonField(begin, begin, begin + field.size(), stop, value);
    if (!at)
        return std::nullopt;
    EXPECT_EQ(at, begin + text.size()) << text;
    return value;
}

// The number as latitude and longitude of one line: the longitude ends near the end of
// the line, the latitude does not. Both must be what the general steps give.
void ExpectLineAgrees(const std::string& text) {
    const TOutcome general = General(text);
    const TParsed r = Parse("Data0=(" + text + "," + text + ")");
    if (!general.error.empty()) {
        EXPECT_NE(r.error, "") << text; // the piece named may differ by the blank
        return;
    }
    ASSERT_EQ(r.error, "") << text;
    ASSERT_EQ(r.points, (std::vector<TMapPoint>{{general.units, general.units}})) << text;
}

std::string Digits(std::mt19937_64& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += char('0' + random() % 10);
    return out;
}

} // namespace

TEST(DegreesToMapUnits, CommonFormAgreesWithTheGeneralSteps) {
    // A leading blank sends the same number through the general steps.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        std::string text = (random() % 2 ? "-" : "") + std::to_string(random() % 4700);
        if (random() % 8) {
            text += '.';
            for (int d = int(random() % 10); d > 0; --d)
                text += char('0' + random() % 10);
        }
        int64_t fast = 0, general = 0;
        bool fastFailed = false, generalFailed = false;
        try {
            fast = DegreesToMapUnits(text);
        } catch (const TConvertError&) {
            fastFailed = true;
        }
        try {
            general = DegreesToMapUnits(" " + text);
        } catch (const TConvertError&) {
            generalFailed = true;
        }
        ASSERT_EQ(fastFailed, generalFailed) << text;
        ASSERT_EQ(fast, general) << text;
        ExpectLineAgrees(text);
    }
}

TEST(ParseDataLine, EveryDigitCountAgreesWithTheGeneralSteps) {
    // 0 to 3 digits before the point (a lone point too), none to ten decimals, both signs;
    // the common ones must take the word-wise path.
    std::mt19937_64 random(11);
    for (int sign = 0; sign < 2; ++sign)
        for (int intDigits = 0; intDigits <= 3; ++intDigits)
            for (int decimals = -1; decimals <= 10; ++decimals) // -1: no point
                for (int i = 0; i < 300; ++i) {
                    std::string text = sign ? "-" : "";
                    // A first digit of 0 sometimes, as in 0.5 and 00.5.
                    text += Digits(random, intDigits);
                    if (decimals >= 0)
                        text += '.' + Digits(random, decimals);
                    if (text.empty() || text == "-")
                        continue;
                    SCOPED_TRACE(text);
                    ExpectLineAgrees(text);
                    const TOutcome general = General(text);
                    const std::optional<int32_t> comma = Common(text, ',');
                    const std::optional<int32_t> paren = Common(text, ')');
                    ASSERT_EQ(comma.has_value(), IsCommonForm(text));
                    ASSERT_EQ(paren.has_value(), IsCommonForm(text));
                    if (comma) {
                        ASSERT_EQ(*comma, general.units);
                        ASSERT_EQ(*paren, general.units);
                    }
                }
}

TEST(ParseDataLine, CommonFormRoundsLikeTheGeneralStepsAtTheHalves) {
    // Seven decimals F: the seconds MulDiv(F, 3600, 10^7) land exactly on a half for 400
    // fractions. The remainder MulDiv(d, 460800, 10^7) never does (10^7 / 3200 is odd),
    // so the fractions whose remainder comes nearest to a half are taken for it.
    std::vector<int64_t> fractions;
    for (int64_t f = 0; f < 10000000; ++f) {
        if (f * 3600 % 10000000 == 5000000) {
            fractions.push_back(f);
            continue;
        }
        // d x 460800 / 10^7 is d x 144 / 3125: nearest to a half at 1562 or 1563 3125ths.
        const int64_t d = f - MulDiv(MulDiv(f, 3600, 10000000), 10000000, 3600);
        const int64_t part = (d * 144 % 3125 + 3125) % 3125;
        if (part == 1562 || part == 1563)
            fractions.push_back(f);
    }
    ASSERT_GT(fractions.size(), 400u);
    for (const int64_t f : fractions)
        for (const char* degrees : {"0", "1", "37", "179", "999", "-0", "-1", "-89", "-999"})
            for (const char* more : {"", "5", "999"}) { // decimals past the seventh are cut
                char fraction[8];
                std::snprintf(fraction, sizeof fraction, "%07lld", static_cast<long long>(f));
                const std::string text = std::string(degrees) + "." + fraction + more;
                SCOPED_TRACE(text);
                const std::optional<int32_t> common = Common(text, ',');
                ASSERT_TRUE(common.has_value());
                ASSERT_EQ(*common, General(text).units);
            }
}

TEST(ParseDataLine, CommonFormGivesTheStepsForEverySevenDecimals) {
    // All ten million fractions of a degree, against the steps written with MulDiv; the
    // whole degrees and the sign only add to them and are checked above.
    char text[] = "0.0000000,";
    for (int64_t f = 0; f < 10000000; ++f) {
        const int64_t seconds = MulDiv(f, 3600, 10000000);
        const int64_t rest = MulDiv(f - MulDiv(seconds, 10000000, 3600), 460800, 10000000);
        int32_t value = -1;
        const char* at = detail::ConvertCommonField(text, text, text + 10, ',', value);
        ASSERT_EQ(at, text + 9) << text;
        ASSERT_EQ(value, seconds * 128 + rest) << text;
        for (int i = 8; i >= 2 && ++text[i] > '9'; --i) // the next fraction
            text[i] = '0';
    }
}

namespace {

// One readable page between two inaccessible ones: text placed at its end or at its start
// ends the test at once when a read runs past the end of a line or before its start.
class TGuardedPage {
  public:
    TGuardedPage() {
        fPageSize = size_t(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, 3 * fPageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::system_error(errno, std::generic_category(), "mmap");
        fPages = static_cast<char*>(pages);
        if (mprotect(fPages + fPageSize, fPageSize, PROT_READ | PROT_WRITE) != 0)
            throw std::system_error(errno, std::generic_category(), "mprotect");
    }
    ~TGuardedPage() { munmap(fPages, 3 * fPageSize); }
    TGuardedPage(const TGuardedPage&) = delete;
    TGuardedPage& operator=(const TGuardedPage&) = delete;

    std::string_view AtEnd(std::string_view text) {
        return Copy(text, 2 * fPageSize - text.size());
    }
    std::string_view AtStart(std::string_view text) { return Copy(text, fPageSize); }

  private:
    std::string_view Copy(std::string_view text, size_t offset) {
        std::memcpy(fPages + offset, text.data(), text.size());
        return {fPages + offset, text.size()};
    }

    char* fPages = nullptr;
    size_t fPageSize = 0;
};

} // namespace

TEST(ParseDataLine, ReadsNothingPastTheEndOfTheLine) {
    // Numbers ending 1 to 9 bytes before the end, so that their words straddle it, and a
    // last number without its ")".
    const struct {
        const char* line;
        const char* lat;
        const char* lon; // nullptr: the line fails
    } cases[] = {
        {"Data0=(55.7558,37.6173)", "55.7558", "37.6173"},
        {"Data0=(-55.7558,-37.6173)", "-55.7558", "-37.6173"},
        {"Data0=(1.5,2.5)", "1.5", "2.5"},
        {"Data0=(1.5,-2.5)", "1.5", "-2.5"},
        {"Data0=(1.5,2.50)", "1.5", "2.50"},         // decimals 4 bytes before the end
        {"Data0=(1.5,2.5000)", "1.5", "2.5000"},     // 6
        {"Data0=(1.5,2.50000)", "1.5", "2.50000"},   // 7
        {"Data0=(1.5,2.500000)", "1.5", "2.500000"}, // 8
        {"Data0=(1.5,2.5000000)", "1.5", "2.5000000"},
        {"Data0=(1.5,-2.50000001)", "1.5", "-2.50000001"},
        {"Data0=(1.5,123.1234567)", "1.5", "123.1234567"},
        {"Data0=(1.5,-123.12345678)", "1.5", "-123.12345678"},
        {"Data0=(1.5,12)", "1.5", "12"},
        {"Data0=(1.5,12.)", "1.5", "12."},
        {"Data0=(1.5,.5)", "1.5", ".5"},
        {"Data0=(1.25,1.5", "1.25", nullptr},
        {"Data0=(1.25,1.5000000", "1.25", nullptr},
        {"Data0=(1.25,1", "1.25", nullptr},
        {"Data0=(1.25,", "1.25", nullptr},
        {"Data0=(1.2", nullptr, nullptr},
        {"Data0=(-", nullptr, nullptr},
    };
    TGuardedPage page;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TMapBounds bounds = EmptyBounds;
        TMapPoint current{0, 0};
        std::vector<TMapPoint> points;
        std::string error;
        try {
            ParseDataLine(page.AtEnd(c.line), bounds, current,
                          [&](TMapPoint p) { points.push_back(p); });
        } catch (const TConvertError& e) {
            error = e.what();
        }
        if (c.lon) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(points,
                      (std::vector<TMapPoint>{{General(c.lon).units, General(c.lat).units}}));
        } else {
            EXPECT_EQ(error, "'' is not a valid integer value");
            EXPECT_EQ(points, std::vector<TMapPoint>{});
        }
    }

    // Lines of fewer than eight bytes, where no word fits between their ends.
    for (const char* text : {"1.5)", "-1.5)", "1.2345)", "-1.2345", "12.5", "1.)"})
        for (const bool atEnd : {true, false}) {
            SCOPED_TRACE(text);
            const std::string_view field = atEnd ? page.AtEnd(text) : page.AtStart(text);
            int32_t value = 0;
            const char* const end = field.data() + field.size();
            const char* at =
                detail::ConvertCommonField(field.data(), field.data(), end, ')', value);
            if (field.back() == ')' && field.find('.') + 2 < field.size()) {
                ASSERT_EQ(at, end - 1);
                EXPECT_EQ(value, General(std::string(field.substr(0, field.size() - 1))).units);
            } else {
                EXPECT_EQ(at, nullptr);
            }
        }
}
