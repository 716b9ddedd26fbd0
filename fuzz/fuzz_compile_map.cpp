// libFuzzer target: a whole Polish-format file compiled from arbitrary bytes, through the
// reader the program uses (the bytes are a memory file opened by path, which the reader
// maps like any regular file).
//
// A file either compiles or fails with TMapFileError naming it. When it compiles, the
// buffer is a well-formed compiled map that keeps every promise of the format: bounds that
// hold every point and match the state, outlines of 3 to 65535 points whose last point is
// no repeat, house numbers of one point with a 1-to-6-byte label padded with zeros, no two
// house numbers closer than 25 units on both axes, and counters that match the records.
#include "CompiledChecks.h"
#include "FuzzFile.h"
#include "compiler/core/Errors.h"
#include "compiler/polish/CompileMpFile.h"

#include <cstdint>

using namespace quarn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TFuzzFile file;
    file.Set(data, size);
    fuzz::CompileAndCheck(file.Path(),
                          [](const std::string& path, TMemoryStream& buffer,
                             TFileCompileState& state, const TFileCompileOptions& options) {
                              return CompileMpFile(path, buffer, state, options);
                          });
    return 0;
}
