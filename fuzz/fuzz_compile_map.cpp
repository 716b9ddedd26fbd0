// libFuzzer target: a whole Polish-format file compiled from arbitrary bytes, through the
// reader the program uses (the bytes are a memory file opened by path, which the reader
// maps like any regular file).
//
// A file either compiles or fails with TMapFileError naming it. When it compiles, the
// buffer is a well-formed compiled map that keeps every promise of the format: bounds that
// hold every point and match the state, outlines of 3 to 65535 points whose last point is
// no repeat, house numbers of one point with a 1-to-6-byte label padded with zeros, no two
// house numbers closer than 25 units on both axes, and counters that match the records.
#include "FuzzFile.h"
#include "compiler/CompileMpFile.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace quarn;

namespace {

TMapPoint PointAt(std::span<const uint8_t> body, size_t i) {
    TMapPoint p;
    std::memcpy(&p.X, body.data() + 8 * i, 4);
    std::memcpy(&p.Y, body.data() + 8 * i + 4, 4);
    return p;
}

bool Inside(const TMapBounds& b, TMapPoint p) {
    return p.X >= b.Left && p.X <= b.Right && p.Y >= b.Bottom && p.Y <= b.Top;
}

void CheckCompiled(const TMemoryStream& buffer, const TFileCompileState& state) {
    const auto bytes = buffer.Bytes();
    if (bytes.size() < BoundsHeaderSize) fuzz::Fail("buffer shorter than its header");
    const TMapBounds header = DecodeBounds(bytes.data());
    if (!(header == state.Bounds)) fuzz::Fail("header differs from the file's bounds");

    int64_t outlines[2] = {0, 0}; // town areas, buildings
    int64_t numbers = 0;
    std::vector<TMapPoint> numberPoints;
    const TMapWalk walk = WalkCompiledMap(bytes, [&](uint64_t offset, const TRecordHeader& h,
                                                     std::span<const uint8_t> body) {
        const std::string at = " at offset " + std::to_string(offset);
        for (size_t i = 0; i < h.Count; ++i)
            if (!Inside(header, PointAt(body, i))) fuzz::Fail("point outside the bounds" + at);
        if (h.Kind == rkTownArea || h.Kind == rkBuilding) {
            ++outlines[h.Kind == rkBuilding];
            if (h.Count < 3 || h.LabelLen != 0) fuzz::Fail("bad outline record" + at);
            const TMapPoint last = PointAt(body, h.Count - 1);
            if (last == PointAt(body, 0) || last == PointAt(body, h.Count - 2))
                fuzz::Fail("outline ends with a repeated point" + at);
        } else {
            ++numbers;
            if (h.Count != 1 || h.LabelLen < 1 || h.LabelLen > 6)
                fuzz::Fail("bad house-number record" + at);
            for (size_t i = 8 + h.LabelLen; i < body.size(); ++i)
                if (body[i] != 0) fuzz::Fail("label field not padded with zeros" + at);
            const TMapPoint p = PointAt(body, 0);
            for (const TMapPoint q : numberPoints)
                if (std::abs(int64_t(p.X) - q.X) < KeptThreshold &&
                    std::abs(int64_t(p.Y) - q.Y) < KeptThreshold)
                    fuzz::Fail("two house numbers closer than the thinning allows" + at);
            numberPoints.push_back(p);
        }
    });
    if (!walk.WellFormed) fuzz::Fail("compiled buffer not well-formed: " + walk.FaultReason);
    const TCompileStats& stats = state.Stats;
    if (int64_t(walk.RecordCount) != stats.Records || numbers != stats.Numbered ||
        outlines[0] > stats.TownAreas || outlines[1] > stats.Buildings)
        fuzz::Fail("counters differ from the records written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TFuzzFile file;
    file.Set(data, size);

    TFileCompileState state;
    TMemoryStream buffer;
    int64_t polls = 0;
    const auto pollCancel = [&polls] { return ++polls < 0; };
    // Every urban-area type counts as a town area, so every polygon path is taken.
    constexpr int32_t cityAreaLevel = 2;
    bool completed = false;
    try {
        completed = CompileMpFile(file.Path(), cityAreaLevel, buffer, [](std::string_view) {}, {},
                                  pollCancel, state);
    } catch (const TMapFileError& e) {
        if (std::string_view(e.what()).rfind(file.Path() + ":", 0) != 0)
            fuzz::Fail(std::string("failure does not name the file: ") + e.what());
        return 0;
    }
    if (!completed) fuzz::Fail("compilation reported a cancel that nobody asked for");
    CheckCompiled(buffer, state);
    return 0;
}
