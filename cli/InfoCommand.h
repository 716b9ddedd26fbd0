#pragma once
// quarnc info: what a compiled map holds, and whether it is well-formed.
#include <ostream>
#include <string>

namespace quarn {

/// Describes the compiled map at `path` on `out`: size, bounds in map units and degrees,
/// records by kind, total points, oddities (records the compiler never writes but the
/// format allows), then "well-formed" or the offset and reason of the first fault.
/// Returns whether the map is well-formed. Reads the file in blocks; throws
/// std::system_error (or TQuarnError) when it cannot be read.
bool RunInfo(const std::string& path, std::ostream& out);

} // namespace quarn
