/*
 * Builds the closing line of a compile run from its totals. CompileSummaryLine joins the pieces
 * that Count, SizeText and Duration format, and the latter two pick the unit and the decimals by
 * the value's size. Their limits lie where rounding would carry the text into the next unit.
 */
#include "CompileSummary.h"

#include "CommonOptions.h"

#include <fmt/format.h>

#include <array>

namespace quarn {

namespace {

// "1 204 town areas": digits in groups of three, which read the same in every language.
std::string Count(uint64_t count, std::string_view one, std::string_view many) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in where a multiple of three digits is left: 1204 gives "1 204". Without i
        // > 0, 204 would begin with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += digits[i];
    }
    return fmt::format("{} {}", grouped, count == 1 ? one : many);
}

std::string Duration(std::chrono::nanoseconds elapsed) {
    const double seconds = double(elapsed.count()) / 1e9;
    if (seconds < 1)
        return fmt::format("{:.0f} ms", seconds * 1000);
    // From 59.95 on, one decimal would read "60.0 s"; 59.97 becomes "1 min 00 s" below.
    if (seconds < 59.95)
        return fmt::format("{:.1f} s", seconds);
    const auto whole = uint64_t(seconds + 0.5);
    if (whole < 3600)
        return fmt::format("{} min {:02} s", whole / 60, whole % 60);
    // Seconds are dropped here: 3725 gives "1 h 02 min".
    return fmt::format("{} h {:02} min", whole / 3600, whole / 60 % 60);
}

} // namespace

std::string SizeText(double bytes) {
    constexpr std::array<std::string_view, 5> units = {"bytes", "kB", "MB", "GB", "TB"};
    size_t unit = 0;
    // 999.5 would already print as 1000, so it moves up and reads "1.00 kB"; TB is the last unit,
    // however large the number.
    while (bytes >= 999.5 && unit + 1 < units.size()) {
        bytes /= 1000;
        ++unit;
    }
    if (unit == 0)
        return fmt::format("{:.0f} {}", bytes, units[unit]);
    // The limits allow for rounding: 9.996 prints as "10.0", not "10.00".
    const int decimals = bytes < 9.995 ? 2 : bytes < 99.95 ? 1 : 0;
    return fmt::format("{:.{}f} {}", bytes, decimals, units[unit]);
}

std::string CompileSummaryLine(const TCompileTotals& totals) {
    std::string line =
        fmt::format("quarnc: wrote {} ({}): {}, {}, {}", OutputNameOf(totals.Output),
                    SizeText(double(totals.OutputBytes)),
                    Count(totals.Counts.Buildings, "building", "buildings"),
                    Count(totals.Counts.TownAreas, "town area", "town areas"),
                    Count(totals.Counts.HouseNumbers, "house number", "house numbers"));
    if (totals.InputBytes)
        line += " from " + SizeText(double(*totals.InputBytes));
    line += " in " + Duration(totals.Elapsed);
    // Elapsed is in nanoseconds, hence the 1e9; a zero would divide by zero.
    if (totals.InputBytes && totals.Elapsed.count() > 0)
        line += " (" + SizeText(double(*totals.InputBytes) * 1e9 / double(totals.Elapsed.count())) +
                "/s)";
    return line;
}

} // namespace quarn
