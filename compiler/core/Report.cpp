/*
 * Joins the fixed texts of the header with numbers, ids and messages into report lines, and cuts
 * file names out of paths. The functions share no state, so they can be called in any order.
 */
#include "Report.h"

namespace quarn {

std::string FormatElapsed(std::chrono::nanoseconds elapsed) {
    using namespace std::chrono;
    if (elapsed.count() < 0)
        elapsed = nanoseconds::zero();
    // The type is qualified because the variable being declared already hides the plain name.
    // Fractions are cut off: 90061.9 s becomes 90061, then 3661 past the day, shown as 1:01:01.
    const int64_t seconds = duration_cast<std::chrono::seconds>(elapsed).count() % 86400;
    const int64_t minutes = seconds / 60 % 60;
    const int64_t secs = seconds % 60;
    std::string out = std::to_string(seconds / 3600) + ":";
    if (minutes < 10)
        out += '0';
    out += std::to_string(minutes) + ":";
    if (secs < 10)
        out += '0';
    out += std::to_string(secs);
    return out;
}

std::string CompilationFinishedLine(std::chrono::nanoseconds elapsed) {
    return std::string(CompilationEndText) + std::string(CompilationTimeText) +
           FormatElapsed(elapsed);
}

std::string CompiledSizeLine(uint64_t bytes) {
    // Rounds down, so 1023 bytes show as 0 kb.
    return std::string(CompiledSizeText) + std::to_string(bytes / 1024) + " kb";
}

std::string FoundCountLine(const TCompileStats& stats) {
    return std::string(FoundCountText) + std::to_string(stats.TownAreas) +
           std::string(BuildingsCountText) + std::to_string(stats.Buildings) +
           std::string(LabelsCountText) + std::to_string(stats.Numbered);
}

std::string ErrorLine(std::string_view message) {
    std::string line(ErrorText);
    line += message;
    return line;
}

std::string FileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    // A path that ends in a slash gives an empty name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string PassedOverLine(uint64_t count, std::string_view what, std::span<const int64_t> ids) {
    std::string line = std::string(PassedOverText) + std::to_string(count) + std::string(what);
    // Opens the bracket before the first id and becomes a comma after it, so without ids no
    // bracket appears.
    const char* separator = " (";
    for (size_t i = 0; i < ids.size() && i < 3; ++i) {
        line += separator + std::to_string(ids[i]);
        separator = ", ";
    }
    if (!ids.empty())
        line += ')';
    return line;
}

} // namespace quarn
