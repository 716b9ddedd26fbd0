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

// Longitudes reach 180 degrees either way, latitudes 90.
constexpr double MaxLongitude = 180;
constexpr double MaxLatitude = 90;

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
    // A latitude and a longitude swapped give a box away from the map, or beyond the
    // poles: the range says which is which.
    if (std::abs(values[0]) > MaxLongitude || std::abs(values[2]) > MaxLongitude)
        return "LEFT and RIGHT are longitudes, from -180 to 180 degrees";
    if (std::abs(values[1]) > MaxLatitude || std::abs(values[3]) > MaxLatitude)
        return "BOTTOM and TOP are latitudes, from -90 to 90 degrees";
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
