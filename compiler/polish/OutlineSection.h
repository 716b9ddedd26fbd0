#pragma once
// "[POLYGON]" sections of buildings and town areas: their ring lines read into a parsed
// chunk, and the whole section compiled on its own.
#include "compiler/core/FileCompileState.h"
#include "compiler/core/Outline.h"
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <cstdint>
#include <string_view>

namespace quarn {

/// How a report names a section of a Polish-format file: "[POLYGON] at line 12".
inline constexpr std::string_view PolygonAtLine = "[POLYGON] at line";

/// Compiles the "[POLYGON]" section whose body starts at `firstLine`, classified as
/// rkBuilding or rkTownArea: ReadOutlineSection and WriteOutline back to back. Every body
/// line that begins with "Data" is a ring, up to MaxRings of them; the rings are joined,
/// the end of the outline trimmed, and an outline of 3 to 65535 points is appended to
/// *state.Buffer as one record. A section with a ring counts as a building or town area
/// whether or not a record follows. A ring line that fails to convert, and an outline too
/// long for a record, are reported as "ERROR : " lines and the section goes on.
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

/// The rings of a section that ReadOutlineSection read into `chunk`, for WriteOutline.
inline TOutlinePoints RingsOf(const TParsedChunk& chunk, const TOutlineSection& section) {
    return {chunk.Points,
            std::span<const size_t>(chunk.RingEnds)
                .subspan(section.RingsFrom, section.RingsTo - section.RingsFrom),
            section.RingStart};
}

} // namespace quarn
