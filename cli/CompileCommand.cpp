#include "CompileCommand.h"

#include "compiler/CompileMpFile.h"
#include "compiler/Report.h"
#include "store/SafeFileWriter.h"

#include <chrono>

namespace quarn {

void RunCompile(const TCompileOptions& options, std::ostream& report) {
    TFileCompileState state;
    state.CodePage = TCodePage::FromNumber(options.CodePage ? options.CodePage : DefaultAnsiCodePage());
    TMemoryStream buffer;

    const std::string& path = options.Inputs.at(0);
    report << ImportFromText << FileNameOf(path) << '\n' << CompilationStartText << '\n';
    report.flush();

    const auto reportLine = [&](std::string_view text) {
        report << state.CodePage.ToUtf8(text) << '\n';
    };
    const auto start = std::chrono::steady_clock::now();
    CompileMpFile(path, options.CityAreaLevel, buffer, reportLine, {}, {}, state);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    report << CompilationFinishedLine(elapsed) << '\n'
           << CompiledSizeLine(buffer.Size()) << '\n'
           << FoundCountLine(state.Stats) << '\n';
    if (state.Stats.Records <= 0) report << NoBuildingsText << '\n';
    report.flush();

    // A buffer without records is never appended, so the map is then just the empty header.
    TSafeFileWriter out(options.Output);
    if (buffer.Size() > BoundsHeaderSize) {
        out.Write(buffer.Bytes().data(), buffer.Size());
    } else {
        uint8_t empty[BoundsHeaderSize];
        EncodeBounds(EmptyBounds, empty);
        out.Write(empty, BoundsHeaderSize);
    }
    out.Commit();
}

} // namespace quarn
