// libFuzzer target: one number text of decimal degrees into map units.
//
// Any text may fail to convert, but only with TConvertError. A text in the plain form
// (an optional minus, digits, optionally a point and digits; or a point and digits) that
// converts must land within 0.6 map units of its exact value with the decimals cut to
// seven, and must convert exactly when that value is well inside 32 bits.
//
// The word-wise path of coordinate lines is run from every position of the bytes, which
// lie in a buffer of their exact size (a read past either end is a finding): a number it
// takes must end at its separator and convert to what the general steps give.
#include "FuzzFile.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/Errors.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace quarn;

struct TPlain {
    bool Negative = false;
    int64_t Degrees = 0;  // saturates far beyond any coordinate
    int64_t Fraction = 0; // the first seven decimals, as ten-millionths
};

// Reads the plain form; false for any other text.
bool ReadPlain(std::string_view text, TPlain& out) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        out.Negative = true, ++i;
    size_t intDigits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++intDigits)
        out.Degrees = std::min<int64_t>(out.Degrees * 10 + (text[i] - '0'), int64_t(1) << 40);
    bool point = false;
    size_t fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        point = true;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits)
            if (fractionDigits < 7)
                out.Fraction = out.Fraction * 10 + (text[i] - '0');
    }
    for (size_t k = fractionDigits; k < 7; ++k)
        out.Fraction *= 10;
    if (i != text.size())
        return false;
    if (intDigits > 0)
        return true;
    // ".5" stands for 0.5; "-.5" and "." are no numbers of this form.
    return point && !out.Negative && fractionDigits > 0;
}

// Numbers the word-wise path takes, against the general steps (where a leading blank
// sends them).
void CheckCommonField(std::string_view text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char stop : {',', ')'})
        for (const char* p = begin; p < end; ++p) {
            int32_t common = 0;
            const char* at = detail::ConvertCommonField(begin, p, end, stop, common);
            if (!at)
                continue;
            const std::string number(p, at);
            if (at >= end || *at != stop)
                fuzz::Fail("'" + number + "' does not end at its separator");
            int32_t general = 0;
            try {
                general = DegreesToMapUnits(" " + number);
            } catch (const TConvertError&) {
                fuzz::Fail("'" + number + "' was taken but fails the general steps");
            }
            if (common != general)
                fuzz::Fail("'" + number + "' gave " + std::to_string(common) +
                           ", the general steps " + std::to_string(general));
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)StrToInt32(text);
    } catch (const TConvertError&) {
    }

    bool converted = false;
    int32_t units = 0;
    try {
        units = DegreesToMapUnits(text);
        converted = true;
    } catch (const TConvertError&) {
    }

    CheckCommonField(text);

    TPlain plain;
    if (!ReadPlain(text, plain))
        return 0;
    if (plain.Degrees >= 100000) { // far beyond the 4660 degrees that 32 bits hold
        if (converted)
            fuzz::Fail("'" + std::string(text) + "' beyond 32 bits gave " + std::to_string(units));
        return 0;
    }
    // The exact value in ten-millionths of a map unit.
    const int64_t exact =
        (plain.Degrees * 460800 * 10000000 + plain.Fraction * 460800) * (plain.Negative ? -1 : 1);
    constexpr int64_t Unit = 10000000;
    constexpr int64_t Margin = 2 * Unit; // past the roundings of the steps
    const int64_t limit = int64_t(INT32_MAX) * Unit;
    if (exact > -limit + Margin && exact < limit - Margin) {
        if (!converted)
            fuzz::Fail("'" + std::string(text) + "' did not convert");
        const int64_t error = int64_t(units) * Unit - exact;
        if (error > 6 * Unit / 10 || error < -6 * Unit / 10)
            fuzz::Fail("'" + std::string(text) + "' gave " + std::to_string(units));
    } else if ((exact < -limit - Margin || exact > limit + Margin) && converted) {
        fuzz::Fail("'" + std::string(text) + "' beyond 32 bits gave " + std::to_string(units));
    }
    return 0;
}
