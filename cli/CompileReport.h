#pragma once
// The report of quarnc compile as a sink that the run feeds, event by event: the text that
// the window shows, written as the run goes, or one JSON document written at the end.
#include "compiler/InputKind.h"
#include "compiler/core/FileCompileState.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quarn {

/// What an input gave, by kind. For a compiled source these are the compiler's counters
/// (those of the "Found out" line: TownAreas and Buildings count sections, HouseNumbers
/// records); for an added compiled map, its records of each kind.
struct TInputCounts {
    uint64_t TownAreas = 0;
    uint64_t Buildings = 0;
    uint64_t HouseNumbers = 0;
    uint64_t Records = 0; // records of every kind

    static TInputCounts FromStats(const TCompileStats& stats);
    TInputCounts& operator+=(const TInputCounts& other);
};

/// A Polish-format or OpenStreetMap file compiled (and appended, when it gave records).
struct TSourceCompiled {
    std::chrono::nanoseconds Elapsed{};
    uint64_t CompiledBytes = 0; // the compile buffer: bounds header and records
    const TCompileStats& Stats;
    /// What an OpenStreetMap file held that could not be compiled, one line per reason.
    std::span<const std::string> PassedOverLines;
};

/// A compiled map checked and added.
struct TCompiledMapAdded {
    std::chrono::nanoseconds Elapsed{};
    uint64_t Bytes = 0; // the file's size
    TInputCounts Counts;
};

/// What a successful run did, over all its inputs.
struct TCompileTotals {
    std::string Output;
    uint64_t OutputBytes = 0;
    /// The inputs' sizes summed; none when an input's size is not known beforehand (a pipe).
    std::optional<uint64_t> InputBytes;
    std::chrono::nanoseconds Elapsed{}; // the whole run, the output's commit included
    TInputCounts Counts;
};

/// Receives the events of one compile run in their order: for each input StartInput, the
/// report lines of a compiled source, then SourceCompiled or CompiledMapAdded; at the end
/// Finished, or Failed at any point (then nothing more comes).
class TCompileReport {
  public:
    virtual ~TCompileReport() = default;

    /// An input begins; `inputBytes` is its size when it is known beforehand.
    virtual void StartInput(const std::string& path, TInputKind kind,
                            std::optional<uint64_t> inputBytes) = 0;
    /// A line of the current input's report ("ERROR : ..."), in UTF-8.
    virtual void ReportLine(std::string_view text) = 0;
    /// A line of the current input's report that comes from the input's `line` (from 1);
    /// a report that does not tell where lines come from takes it as any other.
    virtual void ReportLineAt(std::string_view text, uint64_t line) {
        static_cast<void>(line);
        ReportLine(text);
    }
    virtual void SourceCompiled(const TSourceCompiled& compiled) = 0;
    virtual void CompiledMapAdded(const TCompiledMapAdded& added) = 0;
    virtual void Finished(const TCompileTotals& totals) = 0;
    /// The run failed on `path` (an input or the output) with `message`, the text after
    /// "quarnc: " on standard error; `totals` are those of the inputs done before (no
    /// output, elapsed up to the failure).
    virtual void Failed(const std::string& path, const std::string& message,
                        const TCompileTotals& totals) = 0;
};

/// The window's report, line by line as it comes, an empty line between inputs; failures
/// are not written (the caller prints them).
std::unique_ptr<TCompileReport> MakeTextReport(std::ostream& out);

/// One JSON document, written to `out` when the run finishes or fails
/// (docs/quarnc-compile.md describes its fields).
std::unique_ptr<TCompileReport> MakeJsonReport(std::ostream& out);

} // namespace quarn
