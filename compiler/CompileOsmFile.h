#pragma once
// OpenStreetMap data into the compile buffer: the objects that the rules select are
// compiled as the Polish-format sections they stand for.
#include "compiler/FileCompileState.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <string>

namespace quarn {

/// Compiles the OpenStreetMap file at `path` (its format told by its name, OsmFormatOf)
/// into `buffer`: records from offset 16, then the file's bounds at offset 0, as
/// CompileMpFile does. Nodes come first, then ways, then relations, each in the file's
/// order. Returns true when the file was read to its end, false when pollCancel answered
/// true. Throws TMapFileError naming the file and the cause when the data cannot be read,
/// std::system_error when the file cannot be opened.
bool CompileOsmFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                    const TReportLine& reportLine, const TSetProgress& setProgress,
                    const TPollCancel& pollCancel, TFileCompileState& state);

} // namespace quarn
