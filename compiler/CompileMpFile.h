#pragma once
// The file compilation driver: one Polish-format file into the compile buffer.
#include "compiler/FileCompileState.h"
#include "store/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

/// A Polish-format file that cannot be compiled as a whole, with the file and, where
/// there is one, the line: "town.mp:1200: section [POLYGON] has no [END] line".
class TMapFileError : public TQuarnError {
  public:
    using TQuarnError::TQuarnError;
};

/// The value of a type line ("Type=0x" and one or more hexadecimal digits within 32
/// bits), 0 for any other rest of the line; nullopt for a line that is no type line.
std::optional<uint32_t> TypeLineValue(std::string_view line);

/// The outline kind that a polygon type selects at this city-area level, or rkNone.
uint8_t ClassifyPolygonType(uint32_t typeValue, int32_t cityAreaLevel);

/// The type of a house-number "[POI]" section.
inline constexpr uint32_t HouseNumberType = 0x3300;

/// Compiles the file at `path` into `buffer`: records from offset 16, then the file's
/// bounds at offset 0. Returns true when the file was read to its end, false when
/// pollCancel answered true (then nothing more is written to the buffer and nothing is
/// reported). Throws std::system_error when the file cannot be opened or read, and
/// TMapFileError for a section without "[END]". Per-line conversion failures are
/// reported through reportLine as "ERROR : " lines and do not end the file.
bool CompileMpFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                   const TReportLine& reportLine, const TSetProgress& setProgress,
                   const TPollCancel& pollCancel, TFileCompileState& state);

} // namespace quarn
