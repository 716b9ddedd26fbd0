#include "Outline.h"

namespace quarn {

TLineIndex CompileOutline(const TLineList& lines, TLineIndex firstLine, uint8_t /*kind*/,
                          TFileCompileState& /*state*/) {
    TLineIndex i = firstLine;
    while (lines[i] != "[END]") ++i;
    return i;
}

} // namespace quarn
