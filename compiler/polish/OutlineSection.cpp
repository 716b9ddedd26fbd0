#include "OutlineSection.h"

#include "compiler/core/Report.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/PolishFormat.h"
#include "compiler/polish/SectionScratch.h"

#include <string_view>

namespace quarn {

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
        const std::string_view line = cursor.Line();
        if (line == SectionEndLine)
            break;
        // Past the last ring slot, ring lines are passed over unparsed: no bounds, no report.
        if (ringCount >= MaxRings || !line.starts_with(DataKey))
            continue;
        const size_t ringStart = chunk.Points.size();
        try {
            ParseDataLine(line, chunk.Bounds, chunk.CurrentPoint, addPoint);
            chunk.RingEnds.push_back(chunk.Points.size());
            ++ringCount;
        } catch (const TQuarnError& e) {
            // The line leaves no ring; the bounds keep what its good points widened.
            chunk.Points.resize(ringStart);
            chunk.Reports.push_back(ErrorLine(e.what()));
            chunk.ReportLines.push_back(cursor.Index());
        }
    }
    section.RingsTo = section.RingsFrom + uint32_t(ringCount);
    chunk.Outlines.push_back(section);
    return cursor.Index();
}

TLineIndex CompileOutline(const TLineList& lines, TLinePlace firstLine, uint8_t kind,
                          TFileCompileState& state) {
    TParsedChunk& section = SectionScratchOf(state);
    const TLineIndex end =
        ReadSection(state, section, [&] { return ReadOutlineSection(lines, firstLine, section); });
    WriteOutline(RingsOf(section, section.Outlines.front()), kind,
                 {PolygonAtLine, int64_t(lines.FileLineNumber(firstLine.Index - 1))}, state);
    return end;
}

} // namespace quarn
