#include "Outline.h"

#include "compiler/BridgeRings.h"
#include "compiler/Coordinates.h"

#include <string>
#include <string_view>

namespace quarn {

namespace {

constexpr std::string_view EndLine = "[END]";
constexpr std::string_view RingKey = "Data";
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

TLineIndex CompileOutline(const TLineList& lines, TLineIndex firstLine, uint8_t kind,
                          TFileCompileState& state) {
    TOutlineRings& rings = state.Rings;
    rings.Clear();
    // The whole body counts, so ring lines above the type line are rings too.
    TLineIndex i = firstLine;
    for (;; ++i) {
        const std::string_view line = lines[i];
        if (line == EndLine)
            break;
        // Past the last ring slot, ring lines are passed over unparsed: no bounds, no report.
        if (rings.RingCount >= MaxRings || !line.starts_with(RingKey))
            continue;
        try {
            ParseDataLine(line, state.Bounds, state.CurrentPoint,
                          [&rings](TMapPoint point) { rings.AddPoint(point); });
            rings.AcceptRing();
        } catch (const TQuarnError& e) {
            // The line leaves no ring; the bounds keep what its good points widened.
            rings.DropRing();
            Report(state, "ERROR : " + std::string(e.what()));
        }
    }
    if (rings.RingCount == 0)
        return i;

    if (rings.RingCount >= 2)
        BridgeRings(rings);
    // Counted before trimming: a section whose outline is then dropped is still found.
    if (kind == rkBuilding)
        ++state.Stats.Buildings;
    else if (kind == rkTownArea)
        ++state.Stats.TownAreas;

    const std::span<const TMapPoint> outline = rings.Ring(0);
    const size_t count = TrimOutline(outline);
    if (count > MaxRecordPoints) {
        Report(state, "ERROR : the outline of [POLYGON] at line " +
                          std::to_string(lines.FileLineNumber(firstLine - 1)) + " has " +
                          std::to_string(count) + " points, more than a record holds (" +
                          std::to_string(MaxRecordPoints) + "); not written");
    } else if (count > 2) {
        state.Header.Count = static_cast<uint16_t>(count);
        const TRecordHeader header{state.Header.Count, kind, 0};
        WriteRecord(*state.Buffer, header, outline.first(count));
        ++state.Stats.Records;
    }
    return i;
}

} // namespace quarn
