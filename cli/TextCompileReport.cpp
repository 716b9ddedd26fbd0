// The text report of quarnc compile: the window's lines, written as the run goes so that a
// long run shows them as they come.
#include "CompileReport.h"
#include "compiler/core/Report.h"

namespace quarn {

namespace {

class TTextCompileReport final : public TCompileReport {
  public:
    explicit TTextCompileReport(std::ostream& out) : fOut(out) {}

    void StartInput(const std::string& path, TInputKind kind, std::optional<uint64_t>) override {
        if (fInputs++ > 0)
            fOut << '\n';
        fName = FileNameOf(path);
        // A compiled map is named once it is in, with its size.
        if (kind == TInputKind::CompiledMap)
            return;
        fOut << ImportFromText << fName << '\n' << CompilationStartText << '\n';
        fOut.flush();
    }

    void ReportLine(std::string_view text) override { fOut << text << '\n'; }

    void SourceCompiled(const TSourceCompiled& compiled) override {
        fOut << CompilationFinishedLine(compiled.Elapsed) << '\n'
             << CompiledSizeLine(compiled.CompiledBytes) << '\n'
             << FoundCountLine(compiled.Stats) << '\n';
        for (const std::string& line : compiled.PassedOverLines)
            fOut << line << '\n';
        if (compiled.Stats.Records <= 0)
            fOut << NoBuildingsText << '\n';
        fOut.flush();
    }

    void CompiledMapAdded(const TCompiledMapAdded& added) override {
        fOut << CompiledLoadedText << ' ' << fName << '\n' << CompiledSizeLine(added.Bytes) << '\n';
        fOut.flush();
    }

    void Finished(const TCompileTotals&) override { fOut.flush(); }
    void Failed(const std::string&, const std::string&, const TCompileTotals&) override {
        fOut.flush();
    }

  private:
    std::ostream& fOut;
    size_t fInputs = 0;
    std::string fName; // of the current input
};

} // namespace

std::unique_ptr<TCompileReport> MakeTextReport(std::ostream& out) {
    return std::make_unique<TTextCompileReport>(out);
}

} // namespace quarn
