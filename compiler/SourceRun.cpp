/*
 * Runs file after file through one compile state, wrapping the caller's UTF-8 callbacks in lambdas
 * that decode each line with the state's code page.
 */
#include "SourceRun.h"

#include "compiler/CompileFile.h"

#include <utility>

namespace quarn {

TSourceRun::TSourceRun(int codePage, TReportLine reportUtf8) : fReportUtf8(std::move(reportUtf8)) {
    fState.CodePage = TCodePage::FromNumber(codePage);
}

void TSourceRun::SetCodePage(int codePage) {
    fState.CodePage = TCodePage::FromNumber(codePage);
}

bool TSourceRun::Compile(const std::string& path, TMemoryStream& buffer,
                         TFileCompileOptions options) {
    // Lines of the compiler quote the input, which is in the code page of the maps.
    options.ReportLine = [this](std::string_view text) {
        if (fReportUtf8)
            fReportUtf8(fState.CodePage.ToUtf8(text));
    };
    // Emptied first, so a callback left in `options` by the caller takes no lines; while it is
    // empty, they go to ReportLine.
    options.ReportLineAt = {};
    if (fReportUtf8At)
        options.ReportLineAt = [this](std::string_view text, uint64_t line) {
            fReportUtf8At(fState.CodePage.ToUtf8(text), line);
        };
    return CompileSourceFile(path, buffer, fState, options);
}

// Decodes with the page set now, so call it before SetCodePage switches for the next file.
std::vector<std::string> TSourceRun::PassedOverLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : fState.PassedOverLines)
        lines.push_back(fState.CodePage.ToUtf8(line));
    return lines;
}

} // namespace quarn
