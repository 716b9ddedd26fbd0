#pragma once
// The promises of a compiled buffer that the whole-file fuzz targets check, whatever the
// file was written in: bounds that hold every point and match the state, outlines of 3 to
// 65535 points whose last point is no repeat, house numbers of one point with a 1-to-6-byte
// label padded with zeros, no two house numbers closer than 25 units on both axes, and
// counters that match the records.
#include "FuzzFile.h"
#include "compiler/core/Errors.h"
#include "compiler/core/FileCompileState.h"
#include "store/Errors.h"
#include "store/MapFormat.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::fuzz {

inline bool Inside(const TMapBounds& b, TMapPoint p) {
    return p.X >= b.Left && p.X <= b.Right && p.Y >= b.Bottom && p.Y <= b.Top;
}

inline void CheckCompiled(const TMemoryStream& buffer, const TFileCompileState& state) {
    const auto bytes = buffer.Bytes();
    if (bytes.size() < BoundsHeaderSize)
        Fail("buffer shorter than its header");
    const TMapBounds header = DecodeBounds(bytes.data());
    if (!(header == state.Bounds))
        Fail("header differs from the file's bounds");

    int64_t outlines[2] = {0, 0}; // town areas, buildings
    int64_t numbers = 0;
    std::vector<TMapPoint> numberPoints;
    const TMapWalk walk = WalkCompiledMap(bytes, [&](const TRecordView& record) {
        const std::string at = " at offset " + std::to_string(record.Offset());
        const size_t count = record.Count();
        for (size_t i = 0; i < count; ++i)
            if (!Inside(header, record.Point(i)))
                Fail("point outside the bounds" + at);
        if (IsOutlineKind(record.Kind())) {
            ++outlines[record.Kind() == rkBuilding];
            if (count < 3 || !record.Label().empty())
                Fail("bad outline record" + at);
            const TMapPoint last = record.Point(count - 1);
            if (last == record.Point(0) || last == record.Point(count - 2))
                Fail("outline ends with a repeated point" + at);
        } else {
            ++numbers;
            if (count != 1 || record.Label().empty() || record.Label().size() > 6)
                Fail("bad house-number record" + at);
            for (const uint8_t byte : record.LabelPadding())
                if (byte != 0)
                    Fail("label field not padded with zeros" + at);
            const TMapPoint p = record.Point(0);
            for (const TMapPoint q : numberPoints)
                if (std::abs(int64_t(p.X) - q.X) < KeptThreshold &&
                    std::abs(int64_t(p.Y) - q.Y) < KeptThreshold)
                    Fail("two house numbers closer than the thinning allows" + at);
            numberPoints.push_back(p);
        }
    });
    if (!walk.WellFormed)
        Fail("compiled buffer not well-formed: " + walk.FaultReason);
    const TCompileStats& stats = state.Stats;
    if (int64_t(walk.RecordCount) != stats.Records || numbers != stats.Numbered ||
        outlines[0] > stats.TownAreas || outlines[1] > stats.Buildings)
        Fail("counters differ from the records written");
}

/// Compiles the file at `path` with `compile` (CompileSourceFile's signature) at the city level
/// where every town-area type counts, so that every polygon path is taken. The file either
/// compiles to end, keeping the promises above, or fails with TMapFileError naming it.
/// Returns the state of a compile that succeeded; empty after a failure.
template <typename TCompile>
std::optional<TFileCompileState> CompileAndCheck(const std::string& path, TCompile&& compile) {
    std::optional<TFileCompileState> state(std::in_place);
    TMemoryStream buffer;
    int64_t polls = 0;
    const auto pollCancel = [&polls] { return ++polls < 0; };
    constexpr int32_t cityAreaLevel = 2;
    bool completed = false;
    try {
        completed = compile(path, buffer, *state,
                            TFileCompileOptions{.CityAreaLevel = cityAreaLevel,
                                                .ReportLine = [](std::string_view) {},
                                                .PollCancel = pollCancel});
    } catch (const TMapFileError& e) {
        if (std::string_view(e.what()).rfind(path + ":", 0) != 0)
            Fail(std::string("failure does not name the file: ") + e.what());
        return std::nullopt;
    }
    if (!completed)
        Fail("compilation reported a cancel that nobody asked for");
    CheckCompiled(buffer, *state);
    return state;
}

} // namespace quarn::fuzz
