/*
 * Picks the reader by the kind InputKindOf gives for the path, hands it the caller's buffer, state
 * and options, and returns its result unchanged.
 */
#include "CompileFile.h"

#include "compiler/InputKind.h"
#include "compiler/osm/CompileOsmFile.h"
#include "compiler/polish/CompileMpFile.h"

#include <stdexcept>

namespace quarn {

bool CompileSourceFile(const std::string& path, TMemoryStream& buffer, TFileCompileState& state,
                       const TFileCompileOptions& options) {
    switch (InputKindOf(path)) {
    case TInputKind::PolishMap:
        return CompileMpFile(path, buffer, state, options);
    case TInputKind::OsmData:
        return CompileOsmFile(path, OsmFormatOf(path), buffer, state, options);
    case TInputKind::CompiledMap:
    case TInputKind::Other:
        break;
    }
    // Reached by the kinds that have no reader here, with buffer and state still untouched.
    throw std::invalid_argument(path + ": not a file to compile");
}

} // namespace quarn
