#pragma once
// quarnc compile: Polish-format files into one compiled map, with the window's report.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarn {

struct TCompileOptions {
    std::string Output;
    std::vector<std::string> Inputs;
    int32_t CityAreaLevel = 0;
    int CodePage = 0; // 0: the locale's default
};

/// Runs the command, streaming report lines to `report`. Throws on failure; the output
/// file is then not written and an existing one stays as it was.
void RunCompile(const TCompileOptions& options, std::ostream& report);

} // namespace quarn
