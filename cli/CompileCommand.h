#pragma once
// quarnc compile: Polish-format files, OpenStreetMap files and compiled maps into one
// compiled map, with the window's report as text or as one JSON document.
#include "CommonOptions.h"
#include "CompileReport.h"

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
    // An existing output named as a source map (.mp, an OpenStreetMap suffix) is replaced
    // only when this is set; one that is an input of the run, never.
    bool Overwrite = false;
    // The peak memory of compiling an OpenStreetMap file; 0: the default budget.
    uint64_t MaxMemory = 0;
};

/// Runs the command: the inputs in order go into one compiled store (a Polish-format or
/// OpenStreetMap file compiled and appended, a compiled map checked and added), which is
/// then saved to the output. `report` is told each step as it happens, and the failure
/// before it is thrown; the progress of each compiled file goes to `progress` when given.
/// Returns what the run did. Throws on failure with a message that names the file; the
/// output is then not written and an existing one stays as it was. Inputs of another kind
/// are the caller's to refuse beforehand (TQuarnError here).
TCompileTotals RunCompile(const TCompileOptions& options, TCompileReport& report,
                          TProgressBar* progress = nullptr);
/// RunCompile with the text report written to `report`.
TCompileTotals RunCompile(const TCompileOptions& options, std::ostream& report,
                          TProgressBar* progress = nullptr);

} // namespace quarn
