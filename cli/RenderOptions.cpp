// quarnc render's command line, which quarnc parses itself and quarnc-render, the program
// that draws, parses again: one list of options for both.
#include "RenderCommand.h"

#include "Command.h"
#include "CommonOptions.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>

namespace quarn {

namespace {

constexpr double MaxBoxDegrees = 4660;

} // namespace

std::string ParseRenderBox(std::string_view text, TRenderBox& box) {
    double values[4];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != ',')
                return "four numbers are needed: LEFT,BOTTOM,RIGHT,TOP";
            ++p;
        }
        const auto [next, error] = std::from_chars(p, end, values[i]);
        if (error != std::errc() || !std::isfinite(values[i]))
            return "'" + std::string(text) + "' is not LEFT,BOTTOM,RIGHT,TOP in degrees";
        p = next;
    }
    if (p != end)
        return "four numbers are needed: LEFT,BOTTOM,RIGHT,TOP";
    // Map units, 32-bit, reach 4660 degrees either way; nothing lies beyond.
    for (const double value : values)
        if (std::abs(value) > MaxBoxDegrees)
            return "the box must lie within 4660 degrees either way";
    box = {values[0], values[1], values[2], values[3]};
    if (!(box.Left < box.Right) || !(box.Bottom < box.Top))
        return "the box must have LEFT < RIGHT and BOTTOM < TOP";
    return {};
}

CLI::App* TRenderCommandLine::Register(CLI::App& app) {
    CLI::App* command = app.add_subcommand("render", "Draw a compiled map into a PNG picture");
    AddCompiledMapInput(*command, fOptions.Input);
    AddOutputOption(*command, fOptions.Output, "The picture to write (.png)");
    command->add_option("--size", fOptions.Size, "Pixels along the longer side of the picture")
        ->check(CLI::Range(MinRenderSize, MaxRenderSize))
        ->default_val(fOptions.Size);
    command
        ->add_option_function<std::string>(
            "--bbox",
            [this](const std::string& text) {
                TRenderBox box;
                const std::string fault = ParseRenderBox(text, box);
                if (!fault.empty())
                    throw CLI::ValidationError("--bbox", fault);
                fOptions.Box = box;
            },
            "The box to draw, in degrees (default: the map's bounds)")
        ->type_name("LEFT,BOTTOM,RIGHT,TOP");
    AddCodePageOption(*command, fOptions.CodePage, TFileCodePage::Refused);
    return command;
}

} // namespace quarn
