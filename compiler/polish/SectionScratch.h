#pragma once
// Handing what the walk over a Polish-format file's lines found to the compile state: the
// bounds and current point of a parsed chunk, and a section read and compiled on its own.
#include "compiler/core/FileCompileState.h"
#include "compiler/polish/LineReader.h"
#include "compiler/polish/ParsedChunk.h"

#include <optional>
#include <string>

namespace quarn {

/// Takes the bounds and the current point that the reading of `chunk` left.
inline void TakePoints(const TParsedChunk& chunk, TFileCompileState& state) {
    state.TakePoints(chunk.Bounds,
                     chunk.PointConverted ? std::optional(chunk.CurrentPoint) : std::nullopt);
}

/// The chunk where this run's sections compiled on their own (CompileOutline,
/// CompileHouseNumber) are read: kept in the state for the whole run, so that a section
/// like one before it allocates nothing.
TParsedChunk& SectionScratchOf(TFileCompileState& state);

/// Reads one section into `section` (the scratch) by `read`, which returns where the
/// section ends, starting from the state's bounds and current point, and hands over what
/// the reading found at once, also when it throws: its reports, bounds and current point.
template <typename TRead>
TLineIndex ReadSection(TFileCompileState& state, TParsedChunk& section, TRead&& read) {
    section.Clear();
    section.Bounds = state.Bounds;
    section.CurrentPoint = state.CurrentPoint;
    const auto handOver = [&] {
        if (state.ReportLine)
            for (const std::string& text : section.Reports)
                state.ReportLine(text);
        TakePoints(section, state);
    };
    try {
        const TLineIndex end = read();
        handOver();
        return end;
    } catch (...) {
        handOver();
        throw;
    }
}

} // namespace quarn
