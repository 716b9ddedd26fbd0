#include "HouseNumber.h"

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

void WriteHouseNumber(std::optional<TMapPoint> position, std::optional<std::string_view> label,
                      TFileCompileState& state) {
    // A selected section starts with an empty header of its kind.
    state.Header.Kind = rkNumber;
    state.Header.LabelLen = 0;
    size_t labelLength = 0;
    if (label) {
        state.CodePage.UpperText(*label, state.LabelBytes);
        labelLength = state.LabelBytes.size();
    }
    if (labelLength > size_t(MaxLabelBytes))
        return;
    // Without a point of its own the house number would stand wherever an earlier section
    // left the current point: it is passed over.
    if (!position)
        return;

    const TMapPoint point = *position;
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

} // namespace quarn
