#pragma once
// Building and town-area polygons: their rings become one outline record.
#include "compiler/FileCompileState.h"
#include "compiler/LineReader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quarn {

/// Compiles the "[POLYGON]" section whose body starts at `firstLine`, classified as
/// rkBuilding or rkTownArea. Every body line that begins with "Data" is a ring, up to
/// MaxRings of them; the rings are joined (BridgeRings), the end of the outline trimmed
/// (TrimOutline), and an outline of 3 to 65535 points is appended to *state.Buffer as one
/// record. A section with a ring counts as a building or town area whether or not a
/// record follows. A ring line that fails to convert, and an outline too long for a
/// record, are reported as "ERROR : " lines and the section goes on.
/// Returns the index of the section's "[END]" line; throws TLineIndexError when the
/// section has none, and std::bad_alloc when memory runs out.
TLineIndex CompileOutline(const TLineList& lines, TLinePlace firstLine, uint8_t kind,
                          TFileCompileState& state);

/// The reading half of CompileOutline, which needs nothing but the section's lines: walks
/// the body from `firstLine`, converts up to MaxRings ring lines into chunk.Points and
/// chunk.RingEnds (their bounds into chunk.Bounds), adds an "ERROR : " report for each
/// ring line that fails, and appends the section to chunk.Outlines. Returns the index of
/// the "[END]" line; throws TLineIndexError when there is none.
TLineIndex ReadOutlineSection(const TLineList& lines, TLinePlace firstLine, TParsedChunk& chunk);

/// How a report names the section an outline comes from: "[POLYGON] at line 12" for a
/// section of a Polish-format file, "way 123" or "relation 45" for OpenStreetMap objects.
struct TSectionName {
    std::string_view What;
    int64_t Number = 0;
};
inline constexpr std::string_view PolygonAtLine = "[POLYGON] at line";

/// The writing half of CompileOutline, for a section that ReadOutlineSection read into
/// `chunk`: joins its rings, counts it, trims the outline and appends its record, or
/// reports an outline too long for one, naming the section by `name`.
void WriteOutline(const TParsedChunk& chunk, const TOutlineSection& section, uint8_t kind,
                  const TSectionName& name, TFileCompileState& state);

/// The count of `outline` without its repeated end: first the points equal to point 0
/// are dropped from the end, then the points equal to the one before them; neither pass
/// goes below 2 points. Repeated points elsewhere stay.
size_t TrimOutline(std::span<const TMapPoint> outline);

} // namespace quarn
