#pragma once
// Options that several quarnc commands take, declared once so that they read the same
// in every command's help.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace quarn {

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

/// The required "-o,--output" of a command that writes one file.
void AddOutputOption(CLI::App& command, std::string& path, const std::string& description);

} // namespace quarn
