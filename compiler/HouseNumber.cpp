#include "HouseNumber.h"

#include "compiler/Coordinates.h"

#include <span>
#include <string_view>

namespace quarn {

namespace {

constexpr std::string_view EndLine = "[END]";
constexpr std::string_view LabelKey = "Label=";
constexpr std::string_view DataKey = "Data";

} // namespace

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
    if (state.KeptGrid.NearAny(point))
        return rkNone;
    const uint8_t kind = state.HeadGrid.NearAny(point) ? rkNumberNear : rkNumber;
    if (kind == rkNumber) {
        AppendPoint(state.HeadPoints, state.HeadCount, point);
        state.HeadGrid.Add(point);
    }
    AppendPoint(state.KeptPoints, state.KeptCount, point);
    state.KeptGrid.Add(point);
    return kind;
}

TLineIndex CompileHouseNumber(const TLineList& lines, TLineIndex firstLine,
                              TFileCompileState& state) {
    // The label: the first "Label=" line only, its text taken as it stands after the key.
    size_t labelLength = 0;
    for (TLineIndex i = firstLine;; ++i) {
        const std::string_view line = lines[i];
        if (line == EndLine)
            break;
        if (line.starts_with(LabelKey)) {
            state.LabelBytes = state.CodePage.UpperText(line.substr(LabelKey.size()));
            labelLength = state.LabelBytes.size();
            break;
        }
    }

    // The position: the last point converted from the section's "Data" lines. Every
    // point widens the file's bounds, whether or not the house number is written.
    int64_t converted = 0;
    TLineIndex end = firstLine;
    for (;; ++end) {
        const std::string_view line = lines[end];
        if (line == EndLine)
            break;
        if (!line.starts_with(DataKey))
            continue;
        try {
            ParseDataLine(line, state.Bounds, state.CurrentPoint, [&](TMapPoint) { ++converted; });
        } catch (const TQuarnError& e) {
            if (state.ReportLine)
                state.ReportLine(std::string("ERROR : ") + e.what());
        }
    }

    if (labelLength > size_t(MaxLabelBytes))
        return firstLine;
    // Without a point of its own the house number would stand wherever an earlier section
    // left the current point: it is passed over.
    if (converted == 0)
        return end;

    const TMapPoint point = state.CurrentPoint;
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
    return end;
}

} // namespace quarn
