#pragma once
// House-number points: labelled, thinned, written as records of kind 51 or 52.
#include "compiler/core/FileCompileState.h"
#include "store/MapFormat.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

/// The longest label, in bytes of the code page, that is compiled.
inline constexpr int32_t MaxLabelBytes = 6;

/// Writes one house number: `label` (the text of its label in the code page, nullopt for
/// a house number without one) upper-cased into state.LabelBytes, and `position` thinned
/// (ThinHouseNumber) and, with a label, appended to *state.Buffer as one record. A label
/// longer than MaxLabelBytes, and a house number without a position, write nothing and
/// are not thinned. The point's bounds are the reader's to add (TFileCompileState::
/// AddPoint, TakePoints).
void WriteHouseNumber(std::optional<TMapPoint> position, std::optional<std::string_view> label,
                      TFileCompileState& state);

/// Thins one house number at `point` against the file's lists and their grids:
/// rkNone (dropped) when it lies within KeptThreshold of a kept point, else rkNumberNear
/// when within HeadThreshold of a head, else rkNumber. A survivor is appended to
/// KeptPoints, and one of kind rkNumber to HeadPoints first.
uint8_t ThinHouseNumber(TFileCompileState& state, TMapPoint point);

/// True when one of the first `count` points of `list` differs from `point` by less than
/// `threshold` on both axes; the plain scan that the grids of the state answer faster.
/// Differences are taken in 64 bits.
bool NearAny(const LN_PtArray_& list, int32_t count, TMapPoint point, int32_t threshold);

/// Stores `point` at list[count] and counts it, growing the list by PointListBlock when
/// it is full.
void AppendPoint(LN_PtArray_& list, int32_t& count, TMapPoint point);

} // namespace quarn
