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
#include <string>
#include <string_view>
#include <vector>

using namespace quarn;

namespace {

bool Inside(const TMapBounds& b, TMapPoint p) {
    return p.X >= b.Left && p.X <= b.Right && p.Y >= b.Bottom && p.Y <= b.Top;
}

void CheckCompiled(const TMemoryStream& buffer, const TFileCompileState& state) {
    const auto bytes = buffer.Bytes();
    if (bytes.size() < BoundsHeaderSize)
        fuzz::Fail("buffer shorter than its header");
    const TMapBounds header = DecodeBounds(bytes.data());
    if (!(header == state.Bounds))
        fuzz::Fail("header differs from the file's bounds");

    int64_t outlines[2] = {0, 0}; // town areas, buildings
    int64_t numbers = 0;
    std::vector<TMapPoint> numberPoints;
    const TMapWalk walk = WalkCompiledMap(bytes, [&](const TRecordView& record) {
        const std::string at = " at offset " + std::to_string(record.Offset());
        const size_t count = record.Count();
        for (size_t i = 0; i < count; ++i)
            if (!Inside(header, record.Point(i)))
                fuzz::Fail("point outside the bounds" + at);
        if (IsOutlineKind(record.Kind())) {
            ++outlines[record.Kind() == rkBuilding];
            if (count < 3 || !record.Label().empty())
                fuzz::Fail("bad outline record" + at);
            const TMapPoint last = record.Point(count - 1);
            if (last == record.Point(0) || last == record.Point(count - 2))
                fuzz::Fail("outline ends with a repeated point" + at);
        } else {
            ++numbers;
            if (count != 1 || record.Label().empty() || record.Label().size() > 6)
                fuzz::Fail("bad house-number record" + at);
            for (const uint8_t byte : record.LabelPadding())
                if (byte != 0)
                    fuzz::Fail("label field not padded with zeros" + at);
            const TMapPoint p = record.Point(0);
            for (const TMapPoint q : numberPoints)
                if (std::abs(int64_t(p.X) - q.X) < KeptThreshold &&
                    std::abs(int64_t(p.Y) - q.Y) < KeptThreshold)
                    fuzz::Fail("two house numbers closer than the thinning allows" + at);
            numberPoints.push_back(p);
        }
    });
    if (!walk.WellFormed)
        fuzz::Fail("compiled buffer not well-formed: " + walk.FaultReason);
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
        completed = CompileMpFile(
            file.Path(), cityAreaLevel, buffer, [](std::string_view) {}, {}, pollCancel, state);
    } catch (const TMapFileError& e) {
        if (std::string_view(e.what()).rfind(file.Path() + ":", 0) != 0)
            fuzz::Fail(std::string("failure does not name the file: ") + e.what());
        return 0;
    }
    if (!completed)
        fuzz::Fail("compilation reported a cancel that nobody asked for");
    CheckCompiled(buffer, state);
    return 0;
}
