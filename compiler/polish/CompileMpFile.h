#pragma once
// The file compilation driver: one Polish-format file into the compile buffer.
#include "compiler/core/CompileOptions.h"
#include "compiler/core/Errors.h"
#include "compiler/core/FileCompileState.h"
#include "store/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

/// Compiles the file at `path` into `buffer`: records from offset 16, then the file's
/// bounds at offset 0. Returns true when the file was read to its end, false when
/// pollCancel answered true (then nothing more is written to the buffer and nothing is
/// reported). Throws std::system_error when the file cannot be opened or read, and
/// TMapFileError for a section without "[END]". Per-line conversion failures are
/// reported through reportLine as "ERROR : " lines and do not end the file.
bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state);

/// CompileMpFile with everything the compile is given in one place: the same, and what
/// only some front ends want (polls in runs, byte progress, records taken as they come).
bool CompileMpFile(const std::string& path, TMemoryStream& buffer, TFileCompileState& state,
                   const TFileCompileOptions& options);

} // namespace quarn
