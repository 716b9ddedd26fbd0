#include "CompileFile.h"

#include "compiler/CompileMpFile.h"
#include "compiler/CompileOsmFile.h"
#include "compiler/InputKind.h"

#include <stdexcept>

namespace quarn {

bool CompileSourceFile(const std::string& path, int32_t cityAreaLevel, TMemoryStream& buffer,
                       const TReportLine& reportLine, const TSetProgress& setProgress,
                       const TPollCancel& pollCancel, TFileCompileState& state) {
    switch (InputKindOf(path)) {
    case TInputKind::PolishMap:
        return CompileMpFile(path, cityAreaLevel, buffer, reportLine, setProgress, pollCancel,
                             state);
    case TInputKind::OsmData:
        return CompileOsmFile(path, cityAreaLevel, buffer, reportLine, setProgress, pollCancel,
                              state);
    case TInputKind::CompiledMap:
    case TInputKind::Other:
        break;
    }
    throw std::invalid_argument(path + ": not a file to compile");
}

} // namespace quarn
