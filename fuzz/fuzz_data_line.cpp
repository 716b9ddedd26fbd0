// libFuzzer target: one coordinate line "DataN=(lat,lon),..." walked pair by pair.
//
// The walk may fail only with TConvertError. Whether it fails or not, the points handed
// over are the ones counted, each widened the bounds exactly as a separate reckoning does,
// and the current point is the last one handed over (its latitude may already be that of
// a failing pair).
#include "FuzzFile.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/Errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    TMapBounds bounds = EmptyBounds;
    TMapPoint current{12345, -6789};
    std::vector<TMapPoint> points;
    int32_t count = -1;
    bool failed = false;
    try {
        count = ParseDataLine(line, bounds, current, [&](TMapPoint p) { points.push_back(p); });
    } catch (const TConvertError&) {
        failed = true;
    }

    TMapBounds expected = EmptyBounds;
    for (const TMapPoint p : points)
        WidenBounds(expected, p);
    if (!(bounds == expected))
        fuzz::Fail("bounds differ from the points handed over");
    if (!failed && count != int32_t(points.size()))
        fuzz::Fail("count differs from the points handed over");
    if (!failed && points.empty())
        fuzz::Fail("a line without a point did not fail");
    if (!points.empty() && current.X != points.back().X)
        fuzz::Fail("current point's X is not the last point's");
    if (!failed && !(current == points.back()))
        fuzz::Fail("current point is not the last point");
    if (points.empty() && current.X != 12345)
        fuzz::Fail("a failed first pair moved the current X");
    return 0;
}
