#include "HouseNumberSection.h"

#include "compiler/core/Report.h"
#include "compiler/polish/Coordinates.h"
#include "compiler/polish/Errors.h"
#include "compiler/polish/PolishFormat.h"
#include "compiler/polish/SectionScratch.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace quarn {

TLineIndex ReadHouseNumberSection(const TLineList& lines, TLinePlace firstLine,
                                  TParsedChunk& chunk) {
    THouseNumberSection section;
    std::string_view label;
    // One walk over the body: the label is the first "Label=" line only, its text taken as
    // it stands after the key; the position is the last point converted from the "Data"
    // lines. Every point widens the file's bounds, whether or not the house number is
    // written.
    TLineCursor end(lines, firstLine);
    const size_t reportsBefore = chunk.Reports.size();
    const TMapBounds boundsBefore = chunk.Bounds;
    const TMapPoint pointBefore = chunk.CurrentPoint;
    for (;; end.Next()) {
        std::string_view line;
        try {
            line = end.Line();
        } catch (const TLineIndexError&) {
            // A section without "[END]" and without a label fails the file before any of
            // its "Data" lines is read: the label is looked for first.
            if (!section.HasLabel) {
                chunk.Reports.resize(reportsBefore);
                chunk.ReportLines.resize(reportsBefore);
                chunk.Bounds = boundsBefore;
                chunk.CurrentPoint = pointBefore;
            }
            throw;
        }
        if (line == SectionEndLine)
            break;
        if (!section.HasLabel && line.starts_with(LabelKey)) {
            label = line.substr(LabelKey.size());
            section.HasLabel = true;
            continue;
        }
        if (!line.starts_with(DataKey))
            continue;
        try {
            ParseDataLine(line, chunk.Bounds, chunk.CurrentPoint,
                          [&section](TMapPoint) { section.HasPoint = true; });
        } catch (const TQuarnError& e) {
            chunk.Reports.push_back(ErrorLine(e.what()));
            chunk.ReportLines.push_back(end.Index());
        }
    }
    if (section.HasPoint) {
        section.Position = chunk.CurrentPoint;
        chunk.PointConverted = true;
    }
    if (section.HasLabel)
        section.LabelSize = chunk.KeepLabel(label);
    chunk.HouseNumbers.push_back(section);
    // Upper-casing keeps the length of a label, one byte for one.
    return label.size() > size_t(MaxLabelBytes) ? firstLine.Index : end.Index();
}

std::optional<TLineIndex> ReadPlainHouseNumberSection(const TLineList& lines, TLinePlace firstLine,
                                                      TParsedChunk& chunk) {
    // Nearly every house number is the same four body lines, each ended by a bare LF:
    // the type line, one "Label=" line, one "Data" line and "[END]". Read as one text,
    // such a section costs a few compares instead of a cursor's walk line by line.
    constexpr std::string_view typeLine = "Type=0x3300\n";
    constexpr TLineIndex bodyLines = 4;
    const std::string_view text = lines.TextFrom(firstLine);
    if (firstLine.Index + bodyLines > lines.End().Index || !text.starts_with(typeLine))
        return std::nullopt;
    size_t at = typeLine.size();
    // The next line's text, or nothing where the text ends first or the line has a CR
    // (whose text the general walk takes apart).
    const auto nextLine = [&]() -> std::optional<std::string_view> {
        const void* lf = std::memchr(text.data() + at, '\n', text.size() - at);
        if (!lf)
            return std::nullopt;
        const std::string_view line(text.data() + at,
                                    size_t(static_cast<const char*>(lf) - text.data()) - at);
        at += line.size() + 1;
        if (line.ends_with('\r'))
            return std::nullopt;
        return line;
    };
    const auto labelLine = nextLine();
    if (!labelLine || !labelLine->starts_with(LabelKey) ||
        labelLine->size() - LabelKey.size() > size_t(MaxLabelBytes))
        return std::nullopt;
    const auto dataLine = nextLine();
    if (!dataLine || !dataLine->starts_with(DataKey))
        return std::nullopt;
    const std::string_view rest = text.substr(at);
    if (!rest.starts_with(SectionEndLine) ||
        (rest.size() > SectionEndLine.size() && rest[SectionEndLine.size()] != '\n'))
        return std::nullopt;
    TMapBounds bounds = chunk.Bounds;
    TMapPoint point = chunk.CurrentPoint;
    try {
        ParseDataLine(*dataLine, bounds, point);
    } catch (const TQuarnError&) {
        return std::nullopt; // reported by the general walk
    }
    chunk.Bounds = bounds;
    chunk.CurrentPoint = point;
    chunk.PointConverted = true;
    THouseNumberSection section;
    section.LabelSize = chunk.KeepLabel(labelLine->substr(LabelKey.size()));
    section.HasLabel = true;
    section.HasPoint = true;
    section.Position = point;
    chunk.HouseNumbers.push_back(section);
    return firstLine.Index + bodyLines - 1;
}

TLineIndex CompileHouseNumber(const TLineList& lines, TLinePlace firstLine,
                              TFileCompileState& state) {
    TParsedChunk& section = SectionScratchOf(state);
    const TLineIndex end = ReadSection(
        state, section, [&] { return ReadHouseNumberSection(lines, firstLine, section); });
    WriteHouseNumberSection(section.HouseNumbers.front(), section.LabelText, state);
    return end;
}

} // namespace quarn
