#pragma once
// One source file into the compile buffer, whatever it is written in: the front ends
// compile every file through this.
#include "compiler/FileCompileState.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <string>

namespace quarn {

/// Compiles the Polish-format map or OpenStreetMap data at `path` (InputKindOf tells which)
/// into `buffer` as CompileMpFile and CompileOsmFile do, with their promises: true when the
/// file was read to its end, false when pollCancel stopped it; throws when the file fails,
/// and then the buffer holds nothing to keep. After a file, state.Stats counts what was
/// compiled and state.PassedOverLines holds the lines that the report adds after its
/// "Found out" line. Throws std::invalid_argument for a name of another kind.
bool CompileSourceFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                       const TReportLine& reportLine, const TSetProgress& setProgress,
                       const TPollCancel& pollCancel, TFileCompileState& state);

} // namespace quarn
