#pragma once
// What an input file is, by its name: both front ends decide with this one table which
// files are compiled, which are added as compiled maps and which are refused, and take
// from it the suffixes their messages and dialogs name.
#include "compiler/InputContent.h"

#include <string>
#include <string_view>

namespace quarn {

enum class TInputKind { PolishMap, CompiledMap, OsmData, Other };

/// What a name is by its suffix, compared without regard to case (letters a to z only,
/// the same in every locale): ".mp" is a Polish-format map, ".lmp" a compiled map, and
/// ".osm.pbf", ".pbf", ".osm", ".osm.bz2", ".osm.gz" and ".opl" OpenStreetMap data. Only
/// the name counts, never a "." of a directory. "-", the standard input, is a
/// Polish-format map.
TInputKind InputKindOf(std::string_view path);

/// The suffix that decides the kind, as the name writes it: the whole of an OpenStreetMap
/// suffix (".osm.pbf", not ".pbf"), otherwise the extension from the name's last "."; empty
/// for a name without one.
std::string_view KindSuffixOf(std::string_view path);

/// How OpenStreetMap data of this name is read, in libosmium's words ("pbf", "osm",
/// "osm.bz2", "osm.gz", "opl"); empty for a name of another kind.
std::string_view OsmFormatOf(std::string_view path);

/// What the content of a file of this name must be, for CheckContent; Unknown (which
/// takes anything) for a name of no kind.
TExpectedContent ExpectedContentOf(std::string_view path);
/// What the content of a file of this kind must be, as its first suffix promises: for a
/// command that reads a compiled map whatever the name of the file.
TExpectedContent ExpectedContentOf(TInputKind kind);

/// True for the kinds that are compiled from their source: Polish-format maps and
/// OpenStreetMap data.
constexpr bool IsCompiledFromSource(TInputKind kind) {
    return kind == TInputKind::PolishMap || kind == TInputKind::OsmData;
}

/// The suffixes of a kind as a message lists them: ".osm.pbf, .pbf, .osm, .osm.bz2,
/// .osm.gz, .opl".
std::string SuffixListOf(TInputKind kind);

/// The suffixes of a kind as an open dialog's patterns: "*.osm.pbf;*.pbf;*.osm;...".
std::string DialogPatternsOf(TInputKind kind);

/// The suffixes of a kind that a dialog's filter names in its title, each in brackets:
/// "(*.osm.pbf)(*.osm)"; with `firstOnly`, the first of them alone.
std::string DialogTitleOf(TInputKind kind, bool firstOnly = false);

} // namespace quarn
