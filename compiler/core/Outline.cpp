#include "Outline.h"

#include "compiler/core/BridgeRings.h"
#include "compiler/core/Report.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace quarn {

namespace {

// The Count of a record is 16 bits wide.
constexpr size_t MaxRecordPoints = 65535;

void Report(const TFileCompileState& state, const std::string& text) {
    if (state.ReportLine)
        state.ReportLine(text);
}

} // namespace

size_t TrimOutline(std::span<const TMapPoint> outline) {
    size_t c = outline.size();
    // The closing point of an explicitly closed ring, then repeats at the very end.
    while (c > 2 && outline[c - 1] == outline[0])
        --c;
    while (c > 2 && outline[c - 1] == outline[c - 2])
        --c;
    return c;
}

void WriteOutline(const TOutlinePoints& rings, uint8_t kind, const TSectionName& name,
                  TFileCompileState& state) {
    // A selected section starts with an empty header of its kind.
    state.Header.Kind = kind;
    state.Header.LabelLen = 0;
    const size_t ringCount = std::min(rings.Ends.size(), size_t(MaxRings));
    if (ringCount == 0)
        return;
    std::span<const TMapPoint> outline;
    if (ringCount == 1) {
        outline = rings.Points.subspan(rings.First, rings.Ends[0] - rings.First);
    } else {
        TOutlineRings& joined = state.Rings;
        joined.Points.assign(rings.Points.begin() + ptrdiff_t(rings.First),
                             rings.Points.begin() + ptrdiff_t(rings.Ends[ringCount - 1]));
        joined.Starts[0] = 0;
        for (size_t r = 0; r < ringCount; ++r)
            joined.Starts[r + 1] = rings.Ends[r] - rings.First;
        joined.RingCount = int32_t(ringCount);
        BridgeRings(joined);
        outline = joined.Ring(0);
    }
    // Counted before trimming: a section whose outline is then dropped is still found.
    if (kind == rkBuilding)
        ++state.Stats.Buildings;
    else if (kind == rkTownArea)
        ++state.Stats.TownAreas;

    const size_t count = TrimOutline(outline);
    if (count > MaxRecordPoints) {
        Report(state, ErrorLine("the outline of " + std::string(name.What) + " " +
                                std::to_string(name.Number) + " has " + std::to_string(count) +
                                " points, more than a record holds (" +
                                std::to_string(MaxRecordPoints) + "); not written"));
    } else if (count > 2) {
        state.Header.Count = static_cast<uint16_t>(count);
        const TRecordHeader header{state.Header.Count, kind, 0};
        WriteRecord(*state.Buffer, header, outline.first(count));
        ++state.Stats.Records;
    }
}

} // namespace quarn
