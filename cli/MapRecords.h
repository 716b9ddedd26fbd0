#pragma once
// Reading a compiled map file for the commands that show it (export, render): the header
// before the walk, the points and label of a walked record, and the refusal of a
// malformed map.
#include "store/MapFormat.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

class TInputFile;

/// The bounds in the header of the compiled map `file`, read before its records are
/// walked. Throws TFormatError as ThrowIfMalformed for a file shorter than the header,
/// std::system_error naming the file when it cannot be read.
TMapBounds ReadMapBounds(const TInputFile& file);

/// Throws TFormatError "<path>: not a well-formed compiled map: <reason> at offset <n>",
/// the words with which a compiled map is refused everywhere, unless the walk reached the
/// end of the data.
void ThrowIfMalformed(const TMapWalk& walk, const std::string& path);

/// Point `i` of a record's body as the walker hands it over (points, then the label field).
inline TMapPoint RecordPoint(std::span<const uint8_t> body, size_t i) {
    const uint8_t* in = body.data() + 8 * i;
    const auto get = [](const uint8_t* p) {
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24);
    };
    return {get(in), get(in + 4)};
}

/// The label bytes of a record (empty when it has none), without the padding.
inline std::string_view RecordLabel(const TRecordHeader& header, std::span<const uint8_t> body) {
    return {reinterpret_cast<const char*>(body.data()) + 8 * size_t(header.Count), header.LabelLen};
}

} // namespace quarn
