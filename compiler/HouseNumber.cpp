#include "HouseNumber.h"

#include "compiler/Coordinates.h"
#include "compiler/PolishFormat.h"
#include "compiler/Report.h"

#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace quarn {

bool NearAny(const LN_PtArray_& list, int32_t count, TMapPoint point, int32_t threshold) {
    for (int32_t i = 0; i < count; ++i) {
        const int64_t diffX = int64_t(list[size_t(i)].X) - point.X;
        const int64_t diffY = int64_t(list[size_t(i)].Y) - point.Y;
        if (diffX > -threshold && diffX < threshold && diffY > -threshold && diffY < threshold)
            return true;
    }
    return false;
}

void AppendPoint(LN_PtArray_& list, int32_t& count, TMapPoint point) {
    if (size_t(count) + 1 > list.size())
        list.resize(list.size() + PointListBlock);
    list[size_t(count)] = point;
    ++count;
}

uint8_t ThinHouseNumber(TFileCompileState& state, TMapPoint point) {
    // The grids hold exactly the points counted in the lists, so they answer the tests
    // as a scan of the lists would. A point near a kept one is dropped whatever the heads
    // say, so that test comes first.
    const TPointGrid::TSpot kept = state.KeptGrid.SpotOf(point);
    if (state.KeptGrid.NearAny(kept))
        return rkNone;
    const TPointGrid::TSpot head = state.HeadGrid.SpotOf(point);
    const uint8_t kind = state.HeadGrid.NearAny(head) ? rkNumberNear : rkNumber;
    if (kind == rkNumber) {
        AppendPoint(state.HeadPoints, state.HeadCount, point);
        state.HeadGrid.Add(head);
    }
    AppendPoint(state.KeptPoints, state.KeptCount, point);
    state.KeptGrid.Add(kept);
    return kind;
}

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

void WriteHouseNumber(const THouseNumberSection& section, std::string_view label,
                      TFileCompileState& state) {
    size_t labelLength = 0;
    if (section.HasLabel) {
        state.CodePage.UpperText(label, state.LabelBytes);
        labelLength = state.LabelBytes.size();
    }
    if (labelLength > size_t(MaxLabelBytes))
        return;
    // Without a point of its own the house number would stand wherever an earlier section
    // left the current point: it is passed over.
    if (!section.HasPoint)
        return;

    const TMapPoint point = section.Position;
    state.Header.Kind = ThinHouseNumber(state, point);
    if (state.Header.Kind != rkNone && labelLength > 0) {
        state.Header.Count = 1;
        state.Header.LabelLen = uint8_t(labelLength);
        const auto* label = reinterpret_cast<const uint8_t*>(state.LabelBytes.data());
        WriteRecord(*state.Buffer, state.Header, std::span(&point, 1),
                    std::span(label, labelLength));
        ++state.Stats.Records;
        ++state.Stats.Numbered;
    }
}

TLineIndex CompileHouseNumber(const TLineList& lines, TLinePlace firstLine,
                              TFileCompileState& state) {
    const TLineIndex end = state.ReadSection(
        [&](TParsedChunk& section) { return ReadHouseNumberSection(lines, firstLine, section); });
    WriteHouseNumber(state.SectionScratch.HouseNumbers.front(), state.SectionScratch.LabelText,
                     state);
    return end;
}

} // namespace quarn
