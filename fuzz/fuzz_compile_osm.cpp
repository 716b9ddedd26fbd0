// libFuzzer target: a whole OpenStreetMap file compiled from arbitrary bytes, through the
// entry point the front ends use. Bytes whose first non-blank character is "<" are read as
// OSM XML (a file named .osm), others as OPL (.opl); the name is a link to a memory file.
//
// A file either compiles or fails with TMapFileError naming it, and when it compiles it
// keeps every promise that a compiled Polish-format file keeps (CompiledChecks.h). Besides,
// the report names what was passed over in at most one line per reason, each naming at
// most three objects.
#include "CompiledChecks.h"
#include "FuzzFile.h"
#include "compiler/CompileFile.h"
#include "compiler/core/Errors.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace quarn;

namespace {

void CheckPassedOver(const TFileCompileState& state) {
    if (state.PassedOverLines.size() > 2)
        fuzz::Fail("more than two lines of objects passed over");
    for (const std::string& line : state.PassedOverLines) {
        if (line.rfind("Passed over: ", 0) != 0 || line.back() != ')')
            fuzz::Fail("malformed line: " + line);
        if (std::count(line.begin(), line.end(), ',') > 2)
            fuzz::Fail("more than three ids named: " + line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::TNamedFuzzFile file({".osm", ".opl"});
    file.Set(data, size);
    const uint8_t* first = std::find_if(data, data + size, [](uint8_t c) {
        return c != ' ' && c != '\t' && c != '\n' && c != '\r';
    });
    const bool xml = first != data + size && *first == '<';
    if (const auto state = fuzz::CompileAndCheck(file.Path(xml ? 0 : 1), CompileSourceFile))
        CheckPassedOver(*state);
    return 0;
}
