#pragma once
// Coordinates of the Polish format: decimal degrees as text, turned into map units
// (1/460800 degree) with integer arithmetic only, so that the same text gives the same
// units on every platform.
#include "compiler/core/MapUnits.h"
#include "compiler/polish/Errors.h"
#include "store/Errors.h"
#include "store/MapFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarn {

/// The integer conversion applied to every piece of a number text: leading spaces, an
/// optional sign, one or more digits, nothing else, within 32 bits. Throws TConvertError.
int32_t StrToInt32(std::string_view text);

/// One number of decimal degrees ("55.7558", "-0.5", ".5", "1.5E-05") in map units.
/// Decimals past the seventh are cut off. Throws TConvertError.
int32_t DegreesToMapUnits(std::string_view text);

namespace detail {
/// Converts a number of the form nearly every number of a map has, an optional minus, one
/// to three digits, a point and decimals, standing at `p` and followed by `stop`, reading
/// its digits a word at a time and nothing outside [begin, end). Returns the address of
/// `stop`, or nullptr when the text there is anything else. Gives what the general steps
/// give.
const char* ConvertCommonField(const char* begin, const char* p, const char* end, char stop,
                               int32_t& value);

/// Converts a number of the common form that stands at `p` and is followed by `stop`;
/// returns the address of `stop`, or nullptr when the text there is anything else.
const char* ConvertPlainField(const char* p, const char* end, char stop, int32_t& value);

/// Converts the number text that starts at `from` and ends before the next `stop`, and
/// returns the position of that `stop`. A number of the common form followed by its
/// separator is converted where it stands; anything else is cut out and goes the general
/// way. Without a `stop` the text is empty, which fails.
inline size_t ConvertField(std::string_view line, size_t from, char stop, int32_t& value) {
    const char* const text = line.data();
    if (from >= line.size()) {
        value = DegreesToMapUnits({});
        return from;
    }
    const char* const end = text + line.size();
    if (const char* at = ConvertCommonField(text, text + from, end, stop, value))
        return size_t(at - text);
    if (const char* at = ConvertPlainField(text + from, end, stop, value))
        return size_t(at - text);
    const void* found = std::memchr(text + from, stop, line.size() - from);
    if (!found) {
        value = DegreesToMapUnits({});
        return from;
    }
    const size_t at = size_t(static_cast<const char*>(found) - text);
    value = DegreesToMapUnits(line.substr(from, at - from));
    return at;
}
} // namespace detail

/// Walks a coordinate line "DataN=(lat,lon),(lat,lon),..." pair by pair. Each point
/// (X = longitude, Y = latitude) goes to onPoint as soon as both its numbers converted,
/// widens `bounds` and becomes `currentPoint`. Returns the number of points. A number that
/// fails leaves at once with TConvertError; the points before it stay handed over, and
/// the failing pair changes neither the bounds nor the current point.
template <typename TOnPoint>
int32_t ParseDataLine(std::string_view line, TMapBounds& bounds, TMapPoint& currentPoint,
                      TOnPoint&& onPoint) {
    // Positions are 0-based here: the key "DataN=(" takes indexes 0 to 6, and each pair
    // starts right after its "(". One character (the comma) is assumed between pairs.
    const size_t length = line.size();
    size_t w = 7; // first index of the latitude text
    int32_t count = 0;
    do {
        int32_t lat = 0;
        int32_t lon = 0;
        const size_t c = detail::ConvertField(line, w, ',', lat);
        const size_t p = detail::ConvertField(line, c + 1, ')', lon);
        const TMapPoint point{lon, lat};
        currentPoint = point;
        onPoint(point);
        ++count;
        WidenBounds(bounds, point);
        w = p + 3; // past ")," and "(" of the next pair
    } while (w < length);
    return count;
}

/// ParseDataLine without a receiver of the points.
inline int32_t ParseDataLine(std::string_view line, TMapBounds& bounds, TMapPoint& currentPoint) {
    return ParseDataLine(line, bounds, currentPoint, [](TMapPoint) {});
}

} // namespace quarn
