#pragma once
#include "compiler/core/Errors.h"
// The code page that a Polish-format map names for itself, in the "CodePage=" line of its
// header section:
//   [IMG ID]
//   CodePage=1251
//   ...
//   [END-IMG ID]
// The compiler itself passes the header over; this look at the head of the file is for
// front ends that take each map's code page from the map.
#include <cstdint>
#include <string>

namespace quarn {

/// How much of a map's head is looked at: a header is a few dozen lines, and a file that
/// has none must not be read through to find that out.
inline constexpr uint64_t MapHeaderLookBytes = 64 * 1024;

struct THeaderCodePage {
    enum class TFound {
        Number,    // the header names an 8-bit ANSI code page: Number
        None,      // no "CodePage=" line in the header, or no header at the head of the file
        NotLooked, // not a regular file (a FIFO, a device): reading it would take its bytes
    };
    TFound Found = TFound::None;
    int Number = 0;
};

/// Reads the "CodePage=" line of the header section of the Polish-format map at `path`:
/// the "[IMG ID]" section, when it is the file's first section, up to the line that ends
/// it (any line beginning with "["). Only the first MapHeaderLookBytes bytes are read, with
/// one plain read; a UTF-8 byte-order mark before the first line and CR LF line ends are
/// taken, the key is compared without regard to case, and blanks around the key and the
/// value are left out. The first such line counts.
///
/// Throws TMapFileError "<path>:<line>: ..." when the line names anything but an 8-bit
/// ANSI code page (65001, 936, a word), and std::system_error as OpenToRead does for a
/// file that cannot be opened or read.
THeaderCodePage ReadHeaderCodePage(const std::string& path);

} // namespace quarn
