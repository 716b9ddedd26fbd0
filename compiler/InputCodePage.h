#pragma once
// The code page of each input when every map's own is asked for ("--codepage file"), and
// the report line that says so where an input names none.
#include <string>

namespace quarn {

struct TInputCodePage {
    int Number = 0;
    /// A line for the report when the code page is not the input's own; empty when it is.
    std::string Note;
};

/// The code page in which the source file at `path` is compiled. A Polish-format map
/// gives its own, from its header's "CodePage=" line (ReadHeaderCodePage); one that names
/// none, or is not a regular file, is read in `defaultNumber`, with a note: "Code page: no
/// CodePage= line in town.mp, labels read as 1252". OpenStreetMap data is UTF-8: its labels
/// are converted into `defaultNumber`, with a note that says so.
///
/// Throws as ReadHeaderCodePage does, and std::invalid_argument for a path of another
/// kind than InputKindOf's Polish-format maps and OpenStreetMap data.
TInputCodePage InputCodePageOf(const std::string& path, int defaultNumber);

} // namespace quarn
