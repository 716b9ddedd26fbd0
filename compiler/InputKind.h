#pragma once
// What an input file is, by its name: both front ends decide with this one rule which
// files are compiled, which are added as compiled maps and which are refused.
#include <string_view>

namespace quarn {

enum class TInputKind { PolishMap, CompiledMap, Other };

/// What a name is by its extension: the part from the last "." after the last "/",
/// compared without regard to case (letters a to z only, the same in every locale) with
/// ".mp" and ".lmp".
TInputKind InputKindOf(std::string_view path);

} // namespace quarn
