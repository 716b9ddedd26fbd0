#pragma once
// Options that several quarnc commands take, declared once so that they read the same
// in every command's help.
#include <string>

namespace CLI {
class App;
}

namespace quarn {

/// "--codepage": the 8-bit code page of labels; `codePage` stays 0 (the locale's) when
/// it is not given.
void AddCodePageOption(CLI::App& command, int& codePage);

/// The positional "input" of a command that reads one compiled map.
void AddCompiledMapInput(CLI::App& command, std::string& path);

/// The required "-o,--output" of a command that writes one file.
void AddOutputOption(CLI::App& command, std::string& path, const std::string& description);

} // namespace quarn
