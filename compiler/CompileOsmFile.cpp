/*
 * Refuses each OpenStreetMap file with a TMapFileError that names its path, leaving buffer and
 * state untouched.
 */
#include "CompileOsmFile.h"

#include "store/Errors.h"

namespace quarn {

bool CompileOsmFile(const std::string& path, int32_t, TMemoryStream&, const TReportLine&,
                    const TSetProgress&, const TPollCancel&, TFileCompileState&) {
    throw TMapFileError(path + ": OpenStreetMap data cannot be read yet");
}

} // namespace quarn
