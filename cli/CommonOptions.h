#pragma once
// Options that several quarnc commands take, declared once so that they read the same
// in every command's help.
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace quarn {

class TCompiledMapFile;

/// What "--codepage" chose for the labels: a code page by its number, the locale's
/// default when the option is not given, or (compile only) "file": each Polish-format
/// map's own CodePage= header line.
struct TCodePageChoice {
    std::optional<int> Number; // an 8-bit ANSI code page; none: not given, or "file"
    bool FromFile = false;     // "file"

    /// The number given, else the locale's default (DefaultAnsiCodePage). Under "file" it
    /// is the code page of inputs that name none.
    int NumberOrDefault() const;
};

/// Whether "--codepage" also takes the word "file".
enum class TFileCodePage { Refused, Taken };

/// Reads a "--codepage" value into `choice`: the number of an 8-bit ANSI code page, or
/// "file" where `file` takes it. Returns an empty text when the value is good, else what
/// is wrong with it.
std::string ParseCodePageChoice(std::string_view text, TFileCodePage file, TCodePageChoice& choice);

/// "--codepage": the 8-bit code page of labels. A value ParseCodePageChoice refuses is a
/// usage error, like any other option that does not parse.
void AddCodePageOption(CLI::App& command, TCodePageChoice& choice, TFileCodePage file);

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

/// Whether the output named is the standard output; a command then writes its report and
/// every other word to standard error, so that the two never mix.
bool WritesToStandardOutput(const std::string& path);

/// The output as a person reads its name: "standard output" for "-", else the path.
std::string OutputNameOf(const std::string& path);

} // namespace quarn
