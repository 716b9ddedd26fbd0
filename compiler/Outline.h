#pragma once
// Building and town-area polygons: their rings become one outline record.
#include "compiler/FileCompileState.h"
#include "compiler/LineReader.h"

namespace quarn {

/// Compiles the "[POLYGON]" section whose body starts at `firstLine`, classified as
/// rkBuilding or rkTownArea. Returns the index of the section's "[END]" line; throws
/// TLineIndexError when the section has none.
TLineIndex CompileOutline(const TLineList& lines, TLineIndex firstLine, uint8_t kind,
                          TFileCompileState& state);

} // namespace quarn
