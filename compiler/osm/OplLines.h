#pragma once
// Where an OPL file goes wrong, told as a person counts its lines.
#include <optional>
#include <string>

namespace quarn {

/// Reads the OPL file at `path` line by line, as libosmium splits it, and parses each
/// line alone: the first that does not parse gives "OPL error: <reason> on line N column
/// C" (or "... on line N" where the reason names no place in the line), both counted from
/// 1, every line of the file counted, empty ones too. Empty when every line parses. Throws
/// std::system_error when the file cannot be read.
std::optional<std::string> FirstOplError(const std::string& path);

} // namespace quarn
