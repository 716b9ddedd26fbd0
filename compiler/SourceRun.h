#pragma once
// The compile of source files one after the other, as both front ends run it: what quarnc
// and the window share of each file, whatever each does with the records and the report.
#include "compiler/core/CodePage.h"
#include "compiler/core/CompileOptions.h"
#include "compiler/core/FileCompileState.h"
#include "store/MemoryStream.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

/// One run over source files: one compile state for the whole run (the thinning lists are
/// per file, but some of the state carries over from file to file), the compiler's report
/// lines turned from the input's code page into UTF-8 as they come, and what a file's
/// report adds after its "Found out" line. The front end keeps its own texts and steps
/// around each file, and decides where the records go.
class TSourceRun {
  public:
    /// A run whose labels and input text are in code page `codePage` (TCodePage::
    /// FromNumber, which throws for one it does not know), telling every line the compiler
    /// reports, in UTF-8, to `reportUtf8`.
    TSourceRun(int codePage, TReportLine reportUtf8);

    /// The code page of the files compiled from now on (quarnc's "--codepage file").
    void SetCodePage(int codePage);

    /// From now on, a line whose input line the reader knows goes, in UTF-8 and with that
    /// line's number (from 1), to `reportUtf8At` instead of the run's `reportUtf8`.
    void SetReportLineAt(TReportLineAt reportUtf8At) { fReportUtf8At = std::move(reportUtf8At); }

    /// Compiles the source file at `path` into `buffer` (CompileSourceFile, whose promises
    /// hold), with this run's state and report; options.ReportLine and ReportLineAt are not
    /// used.
    bool Compile(const std::string& path, TMemoryStream& buffer, TFileCompileOptions options);

    /// The counters of the file compiled last.
    const TCompileStats& Stats() const { return fState.Stats; }
    /// The lines that the report of the file compiled last shows right after its "Found
    /// out" line, in UTF-8.
    std::vector<std::string> PassedOverLines() const;

  private:
    TFileCompileState fState;
    TReportLine fReportUtf8;
    TReportLineAt fReportUtf8At;
};

} // namespace quarn
