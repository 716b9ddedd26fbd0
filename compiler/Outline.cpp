/*
 * Turns the ring lines of one polygon section into at most one outline record. Reading appends
 * points, ring ends and a section entry to a parsed chunk; writing takes that entry, joins and
 * trims its rings and fills the state's buffer. CompileOutline runs both in that order, with the
 * state's scratch chunk between them. Ring ends are indexes into the chunk's whole point list, so
 * the rings of a section must lie there back to back.
 */
#include "Outline.h"

#include "compiler/BridgeRings.h"
#include "compiler/Coordinates.h"
#include "compiler/PolishFormat.h"
#include "compiler/Report.h"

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

// The order of the passes matters: A B C C A first loses the closing A, which exposes the repeated
// C, and ends as A B C. An outline of equal points stops at 2, which WriteOutline then drops as
// too short.
size_t TrimOutline(std::span<const TMapPoint> outline) {
    size_t c = outline.size();
    // The closing point of an explicitly closed ring, then repeats at the very end.
    while (c > 2 && outline[c - 1] == outline[0])
        --c;
    while (c > 2 && outline[c - 1] == outline[c - 2])
        --c;
    return c;
}

TLineIndex ReadOutlineSection(const TLineList& lines, TLinePlace firstLine, TParsedChunk& chunk) {
    TOutlineSection section;
    section.RingStart = chunk.Points.size();
    section.RingsFrom = uint32_t(chunk.RingEnds.size());
    int32_t ringCount = 0;
    const auto addPoint = [&chunk](TMapPoint point) {
        chunk.Points.push_back(point);
        chunk.PointConverted = true;
    };
    // The whole body counts, so ring lines above the type line are rings too.
    TLineCursor cursor(lines, firstLine);
    for (;; cursor.Next()) {
        // Without an "[END]" line this throws at the end of the chunk. It stands outside the try,
        // so the error leaves the function before the section is appended.
        const std::string_view line = cursor.Line();
        if (line == SectionEndLine)
            break;
        // Past the last ring slot, ring lines are passed over unparsed: no bounds, no report.
        if (ringCount >= MaxRings || !line.starts_with(DataKey))
            continue;
        // Remembered so that a line failing halfway can be undone, which keeps the next ring
        // adjacent to the last good one.
        const size_t ringStart = chunk.Points.size();
        try {
            ParseDataLine(line, chunk.Bounds, chunk.CurrentPoint, addPoint);
            chunk.RingEnds.push_back(chunk.Points.size());
            ++ringCount;
        } catch (const TQuarnError& e) {
            // The line leaves no ring; the bounds keep what its good points widened.
            chunk.Points.resize(ringStart);
            chunk.Reports.push_back(ErrorLine(e.what()));
        }
    }
    // Only converted lines added a ring end, so the range has no gaps for failed ones.
    section.RingsTo = section.RingsFrom + uint32_t(ringCount);
    chunk.Outlines.push_back(section);
    return cursor.Index();
}

void WriteOutline(const TParsedChunk& chunk, const TOutlineSection& section, uint8_t kind,
                  const TSectionName& name, TFileCompileState& state) {
    const uint32_t ringCount = section.RingsTo - section.RingsFrom;
    if (ringCount == 0)
        return;
    std::span<const TMapPoint> outline;
    const std::span<const TMapPoint> points(chunk.Points);
    // A single ring needs no joining and is viewed in place, without a copy.
    if (ringCount == 1) {
        outline = points.subspan(section.RingStart,
                                 chunk.RingEnds[section.RingsFrom] - section.RingStart);
    } else {
        TOutlineRings& rings = state.Rings;
        const size_t end = chunk.RingEnds[section.RingsTo - 1];
        rings.Points.assign(points.begin() + ptrdiff_t(section.RingStart),
                            points.begin() + ptrdiff_t(end));
        rings.Starts[0] = 0;
        // Rebases the ends to the copied points: with RingStart 10 and ends 14 and 19, Starts
        // becomes 0, 4, 9.
        for (uint32_t r = 0; r < ringCount; ++r)
            rings.Starts[r + 1] = chunk.RingEnds[section.RingsFrom + r] - section.RingStart;
        rings.RingCount = int32_t(ringCount);
        BridgeRings(rings);
        outline = rings.Ring(0);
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
        // The count is at most 65535 here, so the cast loses nothing.
        state.Header.Count = static_cast<uint16_t>(count);
        const TRecordHeader header{state.Header.Count, kind, 0};
        WriteRecord(*state.Buffer, header, outline.first(count));
        ++state.Stats.Records;
    }
}

TLineIndex CompileOutline(const TLineList& lines, TLinePlace firstLine, uint8_t kind,
                          TFileCompileState& state) {
    const TLineIndex end = state.ReadSection(
        [&](TParsedChunk& section) { return ReadOutlineSection(lines, firstLine, section); });
    const TParsedChunk& section = state.SectionScratch;
    // The body starts one line below its header, so index - 1 makes reports name the header's
    // line.
    WriteOutline(section, section.Outlines.front(), kind,
                 {PolygonAtLine, int64_t(lines.FileLineNumber(firstLine.Index - 1))}, state);
    return end;
}

} // namespace quarn
