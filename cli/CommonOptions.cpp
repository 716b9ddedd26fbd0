#include "CommonOptions.h"

#include "compiler/core/CodePage.h"
#include "store/MemoryBudget.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>

namespace quarn {

namespace {

constexpr std::string_view FileCodePageWord = "file";

} // namespace

int TCodePageChoice::NumberOrDefault() const {
    return Number ? *Number : DefaultAnsiCodePage();
}

std::string ParseCodePageChoice(std::string_view text, TFileCodePage file,
                                TCodePageChoice& choice) {
    const std::string pages = " (" + std::string(AnsiCodePagesText) + ")";
    if (text == FileCodePageWord) {
        if (file == TFileCodePage::Refused)
            // A compiled map does not say which code page it was compiled in.
            return "'file' is taken by compile only: give the code page the map was compiled "
                   "with" +
                   pages;
        choice = {std::nullopt, true};
        return {};
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !IsAnsiCodePage(number)) {
        if (file == TFileCodePage::Taken)
            return "'" + std::string(text) + "' is neither an 8-bit ANSI code page" + pages +
                   " nor 'file'";
        return "'" + std::string(text) + "' is not an 8-bit ANSI code page" + pages;
    }
    choice = {number, false};
    return {};
}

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

std::optional<uint64_t> ParseMemorySize(std::string_view text) {
    uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    const std::string_view suffix(end, size_t(text.data() + text.size() - end));
    int shift = 0;
    if (suffix.size() == 1) {
        const std::string_view units = "KMGT";
        const size_t unit = units.find(char(std::toupper(static_cast<unsigned char>(suffix[0]))));
        if (unit == std::string_view::npos)
            return std::nullopt;
        shift = 10 * int(unit + 1);
    } else if (!suffix.empty()) {
        return std::nullopt;
    }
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

void AddOutputOption(CLI::App& command, std::string& path, const std::string& description) {
    command.add_option("-o,--output", path, description)->required();
}

} // namespace quarn
