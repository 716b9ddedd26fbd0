#pragma once
// Building and town-area outlines: rings, as a reader hands them over, become one outline
// record.
#include "compiler/core/FileCompileState.h"
#include "store/MapFormat.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quarn {

/// The rings of one outline as a reader holds them: ring 0 is Points[First, Ends[0]),
/// ring r is Points[Ends[r - 1], Ends[r]). A reader passes its own tables as they are,
/// several outlines' rings back to back; at most MaxRings of them count.
struct TOutlinePoints {
    std::span<const TMapPoint> Points;
    std::span<const size_t> Ends;
    size_t First = 0;
};

/// How a report names the object an outline comes from: "[POLYGON] at line 12" for a
/// section of a Polish-format file, "way 123" or "relation 45" for OpenStreetMap objects.
struct TSectionName {
    std::string_view What;
    int64_t Number = 0;
};

/// Writes one building or town-area outline (`kind` rkBuilding or rkTownArea) from its
/// rings: joins them (BridgeRings), counts the outline, trims its end (TrimOutline) and
/// appends an outline of 3 to 65535 points to *state.Buffer as one record; an outline too
/// long for a record is reported as an "ERROR : " line naming the object by `name`. An
/// object without rings changes nothing. The points' bounds are the reader's to add
/// (TFileCompileState::AddPoint, TakePoints): they count also where no outline is written.
void WriteOutline(const TOutlinePoints& rings, uint8_t kind, const TSectionName& name,
                  TFileCompileState& state);

/// The count of `outline` without its repeated end: first the points equal to point 0
/// are dropped from the end, then the points equal to the one before them; neither pass
/// goes below 2 points. Repeated points elsewhere stay.
size_t TrimOutline(std::span<const TMapPoint> outline);

} // namespace quarn
