#pragma once
// Which code page the labels of each input are read in: the choice of "--codepage" (a
// number, the locale's default, or "file": each map's own), and the report lines that say
// where that is not what the map itself names.
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

/// What "--codepage" chose for the labels, in quarnc and in the window alike: a code page
/// by its number, the locale's default when the option is not given, or (compiling only)
/// "file": each Polish-format map's own CodePage= header line.
struct TCodePageChoice {
    std::optional<int> Number; // an 8-bit ANSI code page; none: not given, or "file"
    bool FromFile = false;     // "file"

    /// The number given, else the locale's default (DefaultAnsiCodePage). Under "file" it
    /// is the code page of inputs that name none.
    int NumberOrDefault() const;
};

/// Whether "--codepage" also takes the word "file": only where maps are compiled.
enum class TFileCodePage { Refused, Taken };

/// Reads a "--codepage" value into `choice`: the number of an 8-bit ANSI code page, or
/// "file" where `file` takes it. Returns an empty text when the value is good, else what
/// is wrong with it.
std::string ParseCodePageChoice(std::string_view text, TFileCodePage file, TCodePageChoice& choice);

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
