#pragma once
// OpenStreetMap data into the compile buffer: the objects that the rules select are
// compiled as the Polish-format sections they stand for.
#include "compiler/core/CompileOptions.h"
#include "compiler/core/Errors.h"
#include "compiler/core/FileCompileState.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

/// Compiles the OpenStreetMap file at `path`, read in libosmium's `format` ("pbf", "osm",
/// "osm.bz2", "osm.gz", "opl"), into `buffer`: records from offset 16, then the file's
/// bounds at offset 0, as the Polish-format reader does. Nodes come first, then ways, then
/// relations, each in the file's order. Returns true when the file was read to its end,
/// false when options.PollCancel answered true. Throws TMapFileError naming the file and
/// the cause when the data cannot be read, std::system_error when the file cannot be
/// opened.
bool CompileOsmFile(const std::string& path, std::string_view format, TMemoryStream& buffer,
                    TFileCompileState& state, const TFileCompileOptions& options);

} // namespace quarn
