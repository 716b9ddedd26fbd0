#pragma once
// quarnc export: a compiled map as a GeoJSON FeatureCollection.
#include "CommonOptions.h"

#include <cstdint>
#include <string>

namespace quarn {

struct TExportOptions {
    std::string Input;        // the compiled map (.lmp)
    std::string Output;       // the GeoJSON file to write
    TCodePageChoice CodePage; // of the labels; not given: the locale's ANSI code page
};

/// What an export wrote.
struct TExportResult {
    uint64_t Features = 0;
};

/// The longest text FormatDegrees writes: a sign, four digits, a point and seven decimals.
inline constexpr size_t DegreesTextSize = 13;

/// Writes `units` map units (1/460800 degree) as degrees with exactly seven decimals,
/// rounded half away from zero ("37.6000000", "-0.0000022"); returns the length. Computed
/// in integers, so the text is the same everywhere and reads back to the same map unit.
size_t FormatDegrees(int32_t units, char* out);

/// Writes the compiled map `options.Input` to `options.Output` as a GeoJSON
/// FeatureCollection: the header's bounds as its bbox, then one feature per record in
/// record order. Outlines are Polygons closed by repeating their first point; house
/// numbers are Points with their label decoded from the code page. The map is read and
/// written record by record, never whole.
///
/// Throws TFormatError "<input>: not a well-formed compiled map: <reason> at offset <n>"
/// for a map that does not walk to its end, TQuarnError for an unknown code page,
/// std::system_error naming the file that cannot be read or written. The output is then
/// not written and an existing one stays as it was.
TExportResult RunExport(const TExportOptions& options);

} // namespace quarn
