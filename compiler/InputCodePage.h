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

/// When the labels of the Polish-format map at `path` are read in `readAs` while its
/// header names another code page, the report line that says so: "Code page: cyr.mp says
/// CodePage=1251, its labels are read as 1252; --codepage file reads each map in its own".
/// Empty otherwise: a header that names the same code page, none, or one that is not an
/// 8-bit code page (which only "--codepage file" refuses), an input of another kind, or
/// one that is not a regular file. Throws std::system_error when the file cannot be read.
std::string CodePageMismatchNote(const std::string& path, int readAs);

} // namespace quarn
