#pragma once
// quarnc compile: Polish-format files, OpenStreetMap files and compiled maps into one
// compiled map, with the window's report.
#include "CommonOptions.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quarn {

class TProgressBar;

struct TCompileOptions {
    std::string Output;
    std::vector<std::string> Inputs;
    int32_t CityAreaLevel = 0;
    TCodePageChoice CodePage; // not given: the locale's default
    // false: the store is kept in TMPDIR and copied into the output at the end, the way
    // taken anyhow where the output's directory cannot hold the store.
    bool StoreBesideOutput = true;
};

/// Runs the command: the inputs in order go into one compiled store (a Polish-format or
/// OpenStreetMap file compiled and appended, a compiled map checked and added), which is
/// then saved to
/// the output. Report lines stream to `report`, an empty line between inputs; the
/// progress of each compiled file goes to `progress` when given.
/// Throws on failure with a message that names the file; the output is then not
/// written and an existing one stays as it was. Inputs of another kind are the
/// caller's to refuse beforehand (TQuarnError here).
void RunCompile(const TCompileOptions& options, std::ostream& report,
                TProgressBar* progress = nullptr);

} // namespace quarn
