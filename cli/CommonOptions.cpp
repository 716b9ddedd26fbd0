/*
 * Declares the options that several commands share and turns their text into values. The Add
 * functions run while a command registers; the callbacks and checks they attach run later, during
 * parsing, and write through references to the caller's variables, so those must outlive the
 * parse. A refused value becomes a CLI11 validation error, which RunCommandLine turns into exit
 * code 2. The last two functions are for after the parse, when the output path is known.
 */
#include "CommonOptions.h"

#include "Command.h"
#include "compiler/InputKind.h"
#include "compiler/core/CodePage.h"
#include "store/MapWalker.h"
#include "store/MemoryBudget.h"
#include "store/SafeFileWriter.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <unistd.h>

namespace quarn {

void AddCodePageOption(CLI::App& command, TCodePageChoice& choice, TFileCodePage file) {
    const bool fileTaken = file == TFileCodePage::Taken;
    command
        .add_option_function<std::string>(
            "--codepage",
            [&choice, file](const std::string& text) {
                // An empty fault means the value was accepted; any other text becomes the message
                // of the usage error.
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

std::optional<uint64_t> ParseMemorySize(std::string_view text) {
    uint64_t number = 0;
    // from_chars takes neither leading spaces nor a plus sign, and for an unsigned type no minus
    // sign; a number past 64 bits comes back as an error too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view suffix(end, size_t(text.data() + text.size() - end));
    int shift = 0;
    if (suffix.size() == 1) {
        const std::string_view units = "KMGT";
        // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can
        // be.
        const size_t unit = units.find(char(std::toupper(static_cast<unsigned char>(suffix[0]))));
        if (unit == std::string_view::npos)
            return std::nullopt;
        // The place in "KMGT" gives the power of 1024: M is at 1, so the shift is 20 and 500M
        // becomes 500 << 20 = 524288000.
        shift = 10 * int(unit + 1);
    } else if (!suffix.empty()) {
        return std::nullopt;
    }
    // Tested before shifting, since the shift would silently drop high bits: with T the shift is
    // 40, so 16777215T passes and 16777216T is refused.
    if (number == 0 || number > (UINT64_MAX >> shift))
        return std::nullopt;
    return number << shift;
}

void AddMaxMemoryOption(CLI::App& command, uint64_t& bytes) {
    command
        .add_option_function<std::string>(
            "--max-memory",
            [&bytes](const std::string& text) {
                const std::optional<uint64_t> size = ParseMemorySize(text);
                if (!size)
                    throw CLI::ValidationError(
                        "--max-memory", "'" + text +
                                            "' is no size: a whole number of bytes, or with K, "
                                            "M, G or T (500M, 2G)");
                // Reached only with a valid size, so a refused one leaves the caller's value as it
                // was.
                bytes = *size;
            },
            "The peak memory of compiling an OpenStreetMap file, as 500M or 2G; past it, "
            "its tables go to temporary files in TMPDIR (default: " +
                std::to_string(DefaultMemoryPercent) + "% of the physical memory, " +
                std::to_string(DefaultMemoryBudget() >> 20) + "M here)")
        ->type_name("SIZE");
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
            // For CLI11 an empty string means the value passes.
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

// Takes the parsed path, so call it only once the options are filled.
std::ostream& WordsStream(const TCommandOutput& output, const std::string& path) {
    return IsStandardOutput(path) ? output.Error : output.Out;
}

std::string OutputNameOf(const std::string& path) {
    return IsStandardOutput(path) ? std::string(StandardOutputText) : path;
}

} // namespace quarn
