#include "Coordinates.h"
#include "compiler/polish/Errors.h"

#include <array>
#include <bit>
#include <string>

namespace quarn {

using namespace units;

namespace {

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

[[noreturn]] void FailInteger(std::string_view piece) {
    throw TConvertError("'" + Upper(piece) + "' is not a valid integer value");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal number: optional sign, one or more digits, optionally a point and
// digits. Only such a mantissa gets the exact negative-exponent reading.
bool IsPlainDecimal(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const size_t digitsFrom = i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    if (i == digitsFrom)
        return false;
    if (i < text.size() && text[i] == '.')
        ++i;
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i == text.size();
}

// Zeros beyond the seventh decimal, or beyond what overflows any integer text, change
// nothing that is read, so a huge exponent never builds a huge text.
constexpr int64_t MaxZerosWritten = 12;

std::string Zeros(int64_t n) {
    return std::string(size_t(std::clamp<int64_t>(n, 0, MaxZerosWritten)), '0');
}

// "1.25E-03" with a plain mantissa: the same number written without exponent, the
// decimal point moved e places to the left (to the right for a negative e).
std::string ShiftDecimalPoint(std::string_view mantissa, int64_t e) {
    std::string sign;
    if (mantissa[0] == '-' || mantissa[0] == '+') {
        if (mantissa[0] == '-')
            sign = "-";
        mantissa.remove_prefix(1);
    }
    const size_t point = mantissa.find('.');
    std::string digits(mantissa.substr(0, point));
    const int64_t intDigits = int64_t(digits.size());
    if (point != std::string_view::npos)
        digits += mantissa.substr(point + 1);
    const int64_t newPoint = intDigits - e; // digits before the point after the shift
    if (newPoint <= 0)
        return sign + "0." + Zeros(-newPoint) + digits;
    if (newPoint >= int64_t(digits.size()))
        return sign + digits + Zeros(newPoint - int64_t(digits.size()));
    return sign + digits.substr(0, size_t(newPoint)) + "." + digits.substr(size_t(newPoint));
}

// The old rewrite for a mantissa that is not a plain number: it expects one digit before
// the point and keeps whatever the text holds.
std::string RewriteOtherMantissa(std::string_view mantissa, int64_t e) {
    const size_t d = mantissa.find('.'); // 0-based; npos when there is none
    std::string out;
    if (mantissa[0] == '-') {
        out = "-0." + Zeros(e - 1);
        if (d != std::string_view::npos && d >= 1)
            out += mantissa[d - 1];
        out += d == std::string_view::npos ? mantissa : mantissa.substr(d + 1);
    } else {
        out = "0." + Zeros(e - 1);
        if (d != std::string_view::npos) {
            out += mantissa.substr(0, d);
            out += mantissa.substr(d + 1);
        } else {
            out += mantissa;
        }
    }
    return out;
}

size_t FindExponent(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if ((text[i] == 'E' || text[i] == 'e') && text[i + 1] == '-')
            return i;
    return std::string_view::npos;
}

int32_t CheckedResult(int64_t value, std::string_view text) {
    if (value < INT32_MIN || value > INT32_MAX)
        throw TConvertError("'" + Upper(text) + "' is beyond the range of map coordinates");
    return static_cast<int32_t>(value);
}

// Steps of the fixed-point conversion of a text without exponent.
int32_t ConvertFixedPoint(std::string_view text, std::string_view original) {
    const size_t point = text.find('.');
    const std::string_view intText = text.substr(0, point);
    int64_t base = int64_t(StrToInt32(intText)) * SecondsPerDegree;
    if (point == std::string_view::npos)
        return CheckedResult(base * UnitsPerSecond, original);

    std::string_view fraction = text.substr(point + 1);
    if (fraction.size() > FractionDigits)
        fraction = fraction.substr(0, FractionDigits);
    const size_t firstNonBlank = intText.find_first_not_of(' ');
    const bool negative = firstNonBlank != std::string_view::npos && intText[firstNonBlank] == '-';

    // The fraction is read as exactly seven digits; a sign or a blank there is no digit.
    int64_t f = 0;
    for (size_t i = 0; i < FractionDigits; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (!IsDigit(c)) {
            std::string piece(fraction);
            piece.append(FractionDigits - fraction.size(), '0');
            FailInteger(piece);
        }
        f = f * 10 + (c - '0');
    }
    const int64_t seconds = MulDiv(f, SecondsPerDegree, FractionScale);
    base = (negative ? base - seconds : base + seconds) * UnitsPerSecond;
    const int64_t rest =
        MulDiv(f - MulDiv(seconds, FractionScale, SecondsPerDegree), UnitsPerDegree, FractionScale);
    return CheckedResult(negative ? base - rest : base + rest, original);
}

} // namespace

int32_t StrToInt32(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i == text.size())
        FailInteger(text);
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            FailInteger(text);
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            FailInteger(text);
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        FailInteger(text);
    return static_cast<int32_t>(value);
}

namespace {

// The form nearly every number of a map has: an optional minus, digits, and optionally a
// point and digits. Converted in one pass, from `p` to the first byte that cannot
// continue it; returns that byte's address, or nullptr when the number does not have this
// form or its result needs the general way (an overflow). The steps and their rounding
// are those of ConvertFixedPoint.
const char* ConvertPlainPrefix(const char* p, const char* const end, int32_t& result) {
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    const char* const digitsFrom = p;
    int64_t degrees = 0;
    while (p < end && IsDigit(*p)) {
        degrees = degrees * 10 + (*p++ - '0');
        if (degrees > INT32_MAX)
            return nullptr;
    }
    if (p == digitsFrom)
        return nullptr;
    int64_t base = (negative ? -degrees : degrees) * SecondsPerDegree;
    if (p == end || *p != '.') {
        const int64_t value = base * UnitsPerSecond;
        if (value < INT32_MIN || value > INT32_MAX)
            return nullptr;
        result = int32_t(value);
        return p;
    }
    ++p;
    int64_t f = 0;
    size_t digits = 0;
    for (; p < end && IsDigit(*p); ++p)
        if (digits < FractionDigits)
            f = f * 10 + (*p - '0'), ++digits;
    static constexpr int64_t scale[] = {10000000, 1000000, 100000, 10000, 1000, 100, 10, 1};
    f *= scale[digits];
    const int64_t seconds = MulDiv(f, SecondsPerDegree, FractionScale);
    base = (negative ? base - seconds : base + seconds) * UnitsPerSecond;
    const int64_t rest =
        MulDiv(f - MulDiv(seconds, FractionScale, SecondsPerDegree), UnitsPerDegree, FractionScale);
    const int64_t value = negative ? base - rest : base + rest;
    if (value < INT32_MIN || value > INT32_MAX)
        return nullptr;
    result = int32_t(value);
    return p;
}

} // namespace

int32_t DegreesToMapUnits(std::string_view text) {
    int32_t result;
    const char* const end = text.data() + text.size();
    if (ConvertPlainPrefix(text.data(), end, result) == end && !text.empty())
        return result;
    if (text.empty())
        FailInteger(text);
    std::string withZero;
    if (text[0] == '.') {
        // Appended, not "0" + text: GCC 12 at -O3 with fortify takes the operator's inlined
        // copy for an overlap (-Wrestrict, a false alarm).
        withZero.assign("0").append(text);
        text = withZero;
    }
    const size_t e = FindExponent(text);
    if (e == std::string_view::npos || e < 2)
        return ConvertFixedPoint(text, text);

    const int64_t exponent = StrToInt32(text.substr(e + 2));
    const std::string_view mantissa = text.substr(0, e);
    const std::string rewritten = IsPlainDecimal(mantissa)
                                      ? ShiftDecimalPoint(mantissa, exponent)
                                      : RewriteOtherMantissa(mantissa, exponent);
    return ConvertFixedPoint(rewritten, text);
}

namespace {

// Eight bytes of text read as one word, the first byte in the lowest bits.
uint64_t LoadWord(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The bytes from `p` to `end` (one to seven of them), zeros for the rest. Only bytes of
// [begin, end) are read: a line is a view into a mapping or a buffer, and the bytes after
// it may not exist. The word is loaded so that it ends at `end` and moved down.
uint64_t LoadNearEnd(const char* begin, const char* p, const char* end) {
    if (p >= end)
        return 0;
    const unsigned shift = unsigned(8 - (end - p)) * 8;
    if (end - begin >= 8)
        return LoadWord(end - 8) >> shift;
    uint64_t word = 0;
    for (unsigned i = 0; p + i < end; ++i)
        word |= uint64_t(uint8_t(p[i])) << (8 * i);
    return word;
}

// The eight bytes from `p`, zeros for those at or past `end`.
inline uint64_t LoadPadded(const char* begin, const char* p, const char* end) {
    if (end - p >= 8) [[likely]]
        return LoadWord(p);
    return LoadNearEnd(begin, p, end);
}

constexpr uint64_t EachByte(uint8_t b) {
    return 0x0101010101010101u * b;
}

// The bytes that are no decimal digit, each marked by its top bit. A word holding the
// bytes minus '0' is given. Borrows and carries run upwards only, so bytes above the
// first non-digit may be marked falsely, never the bytes below it.
uint64_t NonDigits(uint64_t minusZero) {
    return ((minusZero + EachByte(0x76)) | minusZero) & EachByte(0x80);
}

// How many bytes from the lowest one are digits: 0 to 8.
unsigned LeadingDigits(uint64_t minusZero) {
    const uint64_t marks = NonDigits(minusZero);
    return marks ? unsigned(std::countr_zero(marks)) / 8 : 8;
}

// Eight digit values (0 to 9), the first and most significant one in the lowest byte, as
// one number: pairs, then quadruples, then the whole, each by one multiplication.
uint32_t EightDigits(uint64_t digits) {
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
    return uint32_t((digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu);
}

} // namespace

namespace detail {

const char* ConvertCommonField(const char* begin, const char* p, const char* end, char stop,
                               int32_t& value) {
    const bool negative = p < end && *p == '-';
    p += negative;
    // The degrees: one to three digits and the point, all in the first word.
    const uint64_t head = LoadPadded(begin, p, end) - EachByte('0');
    const unsigned intDigits = LeadingDigits(head);
    if (intDigits == 0 || intDigits > 3 || uint8_t(head >> (8 * intDigits)) != uint8_t('.' - '0'))
        return nullptr;
    const uint32_t degrees = EightDigits(head << (64 - 8 * intDigits));
    // The decimals in the second word: seven of them are read, more are passed over.
    const char* const decimals = p + intDigits + 1;
    const uint64_t tail = LoadPadded(begin, decimals, end) - EachByte('0');
    const unsigned decimalDigits = LeadingDigits(tail);
    if (decimalDigits == 0)
        return nullptr;
    const char* next = decimals + decimalDigits;
    if (decimalDigits == 8)
        while (next < end && IsDigit(*next))
            ++next;
    if (next == end || *next != stop)
        return nullptr;
    // Behind a leading zero digit, the first seven decimals padded with zeros.
    const unsigned kept = std::min(decimalDigits, unsigned(FractionDigits));
    const uint32_t f = EightDigits((tail & ((uint64_t(1) << (8 * kept)) - 1)) << 8);
    const uint32_t magnitude = degrees * uint32_t(UnitsPerDegree) + UnitsOfFraction(f);
    value = negative ? -int32_t(magnitude) : int32_t(magnitude);
    return next;
}

const char* ConvertPlainField(const char* p, const char* end, char stop, int32_t& value) {
    const char* next = ConvertPlainPrefix(p, end, value);
    return next && next < end && *next == stop ? next : nullptr;
}

} // namespace detail

} // namespace quarn
