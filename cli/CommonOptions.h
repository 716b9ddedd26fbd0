#pragma once
// Options that several quarnc commands take, declared once so that they read the same
// in every command's help.
#include "compiler/InputCodePage.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace quarn {

class TCompiledMapFile;
struct TCommandOutput;

/// "--codepage": the 8-bit code page of labels. A value ParseCodePageChoice refuses is a
/// usage error, like any other option that does not parse.
void AddCodePageOption(CLI::App& command, TCodePageChoice& choice, TFileCodePage file);

/// Reads a "--max-memory" value: a whole number of bytes, or of KiB, MiB, GiB or TiB with
/// the suffix K, M, G or T (either case; "500M", "2G"). Returns nullopt for anything else,
/// 0 and a size past 2^64 included.
std::optional<uint64_t> ParseMemorySize(std::string_view text);

/// "--max-memory SIZE": the peak memory of the compile of an OpenStreetMap file, into
/// `bytes` (left 0, the default, when not given). A value ParseMemorySize refuses is a
/// usage error.
void AddMaxMemoryOption(CLI::App& command, uint64_t& bytes);

/// The positional "input" of a command that reads one compiled map.
void AddCompiledMapInput(CLI::App& command, std::string& path);

/// Refuses a compiled-map input whose first bytes show another kind of file (a
/// Polish-format map, a picture, an archive), whatever its name: TQuarnError "x.mp is
/// not a compiled map: it looks like a Polish-format map". A map that is merely damaged
/// passes, for its walk to say where.
void RefuseOtherContent(const TCompiledMapFile& input);

/// The required "-o,--output" of a command that writes one file. "-" stands for the
/// standard output, refused as a usage error when that is a terminal: the output is bytes
/// for a program or a file, never for a person.
void AddOutputOption(CLI::App& command, std::string& path, const std::string& description);

/// Where a command that writes the output `path` puts its report and every other word:
/// standard error when the output is the standard output, so that the two never mix.
std::ostream& WordsStream(const TCommandOutput& output, const std::string& path);

/// The output as a person reads its name: "standard output" for "-", else the path.
std::string OutputNameOf(const std::string& path);

} // namespace quarn
