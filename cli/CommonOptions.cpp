#include "CommonOptions.h"

#include <CLI/CLI.hpp>

namespace quarn {

void AddCodePageOption(CLI::App& command, int& codePage) {
    command.add_option("--codepage", codePage,
                       "The 8-bit code page of labels (default: the locale's ANSI code page)");
}

void AddCompiledMapInput(CLI::App& command, std::string& path) {
    command.add_option("input", path, "The compiled map (.lmp)")->required();
}

void AddOutputOption(CLI::App& command, std::string& path, const std::string& description) {
    command.add_option("-o,--output", path, description)->required();
}

} // namespace quarn
