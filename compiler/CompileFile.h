#pragma once
// One source file into the compile buffer, whatever it is written in: the front ends
// compile every file through this, and this alone picks the reader.
#include "compiler/core/CompileOptions.h"
#include "compiler/core/FileCompileState.h"
#include "store/MemoryStream.h"

#include <string>

namespace quarn {

/// Compiles the Polish-format map or OpenStreetMap data at `path` (InputKindOf tells which)
/// into `buffer` with the reader of its kind: records from offset 16, then the file's
/// bounds at offset 0. Returns true when the file was read to its end, false when
/// options.PollCancel stopped it; throws when the file fails, and then the buffer holds
/// nothing to keep. After a file, state.Stats counts what was compiled and
/// state.PassedOverLines holds the lines that the report adds after its "Found out" line.
/// Throws std::invalid_argument for a name of another kind.
bool CompileSourceFile(const std::string& path, TMemoryStream& buffer, TFileCompileState& state,
                       const TFileCompileOptions& options);

} // namespace quarn
