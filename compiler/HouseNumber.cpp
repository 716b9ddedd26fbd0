#include "HouseNumber.h"

namespace quarn {

TLineIndex CompileHouseNumber(const TLineList& lines, TLineIndex firstLine,
                              TFileCompileState& /*state*/) {
    TLineIndex i = firstLine;
    while (lines[i] != "[END]") ++i;
    return i;
}

} // namespace quarn
