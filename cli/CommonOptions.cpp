#include "CommonOptions.h"

#include "compiler/InputKind.h"
#include "compiler/core/CodePage.h"
#include "store/MapWalker.h"
#include "store/SafeFileWriter.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

namespace quarn {

void AddCodePageOption(CLI::App& command, TCodePageChoice& choice, TFileCodePage file) {
    const bool fileTaken = file == TFileCodePage::Taken;
    command
        .add_option_function<std::string>(
            "--codepage",
            [&choice, file](const std::string& text) {
                const std::string fault = ParseCodePageChoice(text, file, choice);
                if (!fault.empty())
                    throw CLI::ValidationError("--codepage", fault);
            },
            "The 8-bit code page of labels (" + std::string(AnsiCodePagesText) +
                (fileTaken ? "), or file: each Polish-format map's own, from its header's "
                             "CodePage= line (default: the locale's ANSI code page)"
                           : "; default: the locale's ANSI code page)"))
        ->type_name(fileTaken ? "CP|file" : "CP");
}

void AddCompiledMapInput(CLI::App& command, std::string& path) {
    command.add_option("input", path, "The compiled map (.lmp)")->required();
}

void RefuseOtherContent(const TCompiledMapFile& input) {
    CheckContent(input.Path(), input.Descriptor(), input.Size(),
                 ExpectedContentOf(TInputKind::CompiledMap));
}

void AddOutputOption(CLI::App& command, std::string& path, const std::string& description) {
    const CLI::Validator notTerminal(
        [](std::string& value) -> std::string {
            if (!IsStandardOutput(value) || ::isatty(STDOUT_FILENO) != 1)
                return {};
            return "standard output is a terminal: send it into a pipe or a file (-o - | ..., "
                   "-o - > FILE), or give a file name";
        },
        "", "not a terminal");
    command
        .add_option("-o,--output", path,
                    description + "; - writes it to standard output, and the words for a "
                                  "person then go to standard error")
        ->required()
        ->check(notTerminal);
}

bool WritesToStandardOutput(const std::string& path) {
    return IsStandardOutput(path);
}

std::string OutputNameOf(const std::string& path) {
    return IsStandardOutput(path) ? "standard output" : path;
}

} // namespace quarn
