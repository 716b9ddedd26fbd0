#pragma once
// House-number points: labelled, thinned, written as records of kind 51 or 52.
#include "compiler/FileCompileState.h"
#include "compiler/LineReader.h"

namespace quarn {

/// Compiles the "[POI]" section of type 0x3300 whose body starts at `firstLine`.
/// Returns the index of the section's "[END]" line, or `firstLine` when its label is too
/// long to compile; throws TLineIndexError when the section has no "[END]".
TLineIndex CompileHouseNumber(const TLineList& lines, TLineIndex firstLine, TFileCompileState& state);

} // namespace quarn
