// quarnc: the command-line front end of the map compiler.
#include "CompileCommand.h"
#include "ExportCommand.h"
#include "InfoCommand.h"
#include "ProgressBar.h"
#ifdef QUARN_HAVE_RENDER
#include "RenderCommand.h"
#endif

#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <system_error>
#include <unistd.h>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"quarnc: compiles Polish-format maps (.mp) into compiled maps (.lmp)"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");

    quarn::TCompileOptions compile;
    CLI::App* compileCmd = app.add_subcommand(
        "compile",
        "Compile Polish-format files and add compiled maps, in the order given, into one compiled map");
    compileCmd->add_option("-o,--output", compile.Output, "The compiled map to write (.lmp)")->required();
    compileCmd->add_option("--city-level", compile.CityAreaLevel,
                           "Which urban areas are town areas: 0 (type 0x01), 1 (also 0x02), 2 (also 0x03)")
        ->check(CLI::Range(-1, 2))
        ->default_val(0);
    compileCmd->add_option("--codepage", compile.CodePage,
                           "The 8-bit code page of labels (default: the locale's ANSI code page)");
    const CLI::Validator mapName(
        [](std::string& path) -> std::string {
            if (quarn::InputKindOf(path) != quarn::TInputKind::Other) return {};
            return "'" + path + "' is neither a Polish-format map (.mp) nor a compiled map (.lmp)";
        },
        "MAP", "map");
    compileCmd->add_option("input", compile.Inputs, "Polish-format files (.mp) and compiled maps (.lmp)")
        ->required()
        ->check(mapName);

    std::string infoPath;
    CLI::App* infoCmd =
        app.add_subcommand("info", "Describe a compiled map and check that it is well-formed");
    infoCmd->add_option("input", infoPath, "The compiled map (.lmp)")->required();

    quarn::TExportOptions exportOptions;
    CLI::App* exportCmd = app.add_subcommand("export", "Write a compiled map as GeoJSON");
    exportCmd->add_option("input", exportOptions.Input, "The compiled map (.lmp)")->required();
    exportCmd->add_option("-o,--output", exportOptions.Output, "The GeoJSON file to write")
        ->required();
    exportCmd->add_option("--codepage", exportOptions.CodePage,
                          "The 8-bit code page of labels (default: the locale's ANSI code page)");

#ifdef QUARN_HAVE_RENDER
    quarn::TRenderOptions renderOptions;
    CLI::App* renderCmd = app.add_subcommand("render", "Draw a compiled map into a PNG picture");
    renderCmd->add_option("input", renderOptions.Input, "The compiled map (.lmp)")->required();
    renderCmd->add_option("-o,--output", renderOptions.Output, "The picture to write (.png)")
        ->required();
    renderCmd
        ->add_option("--size", renderOptions.Size, "Pixels along the longer side of the picture")
        ->check(CLI::Range(quarn::MinRenderSize, quarn::MaxRenderSize))
        ->default_val(renderOptions.Size);
    renderCmd
        ->add_option_function<std::string>(
            "--bbox",
            [&](const std::string& text) {
                quarn::TRenderBox box;
                const std::string fault = quarn::ParseRenderBox(text, box);
                if (!fault.empty()) throw CLI::ValidationError("--bbox", fault);
                renderOptions.Box = box;
            },
            "The box to draw, in degrees (default: the map's bounds)")
        ->type_name("LEFT,BOTTOM,RIGHT,TOP");
    renderCmd->add_option("--codepage", renderOptions.CodePage,
                          "The 8-bit code page of labels (default: the locale's ANSI code page)");
#else
    CLI::App* renderCmd = app.add_subcommand("render", "Not built in: quarnc was built without Qt");
    renderCmd->allow_extras();
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? ExitOk : ExitUsage;
    }

    quarn::TProgressBar progress(std::cerr, ::isatty(STDERR_FILENO) == 1);
    try {
        if (compileCmd->parsed()) quarn::RunCompile(compile, std::cout, &progress);
        if (infoCmd->parsed() && !quarn::RunInfo(infoPath, std::cout)) return ExitFailed;
        if (exportCmd->parsed()) {
            const auto result = quarn::RunExport(exportOptions);
            fmt::print("{}: {} features\n", exportOptions.Output, result.Features);
        }
#ifdef QUARN_HAVE_RENDER
        if (renderCmd->parsed()) {
            const auto result = quarn::RunRender(renderOptions);
            fmt::print("{}: {} x {} pixels, {} records\n", renderOptions.Output, result.Width,
                       result.Height, result.Records);
        }
#else
        if (renderCmd->parsed()) {
            fmt::print(stderr, "quarnc: render is not built in: quarnc was built without Qt\n");
            return ExitFailed;
        }
#endif
        return ExitOk;
    } catch (const std::bad_alloc&) {
        progress.Clear();
        std::cout.flush();
        fmt::print(stderr, "quarnc: not enough memory\n");
    } catch (const std::exception& e) {
        progress.Clear();
        std::cout.flush();
        fmt::print(stderr, "quarnc: {}\n", e.what());
    }
    return ExitFailed;
}
