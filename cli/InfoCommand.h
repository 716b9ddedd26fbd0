#pragma once
// quarnc info: what a compiled map holds, and whether it is well-formed.
#include <ostream>
#include <string>

namespace quarn {

enum class TInfoFormat { Text, Json };

/// Describes the compiled map at `path` on `out`: size, bounds in map units and degrees,
/// records by kind, total points, oddities (records the compiler never writes but the
/// format allows), then "well-formed" or the offset and reason of the first fault; as
/// lines of text, or as one JSON document with the same facts.
/// Returns whether the map is well-formed. Reads the file in blocks; throws
/// std::system_error (or TQuarnError) when it cannot be read, and TQuarnError before a
/// word is written when its first bytes show another kind of file.
bool RunInfo(const std::string& path, std::ostream& out, TInfoFormat format = TInfoFormat::Text);

} // namespace quarn
