/*
 * Settles which code page a map's labels are read or stored in. The user's text is parsed into a
 * choice: a fixed number or the file's own. For an input path, its kind and, for a Polish-format
 * map, its header give the number, with the caller's default to fall back on and a note that says
 * so. A separate check tells when a header disagrees with the number in use.
 */
#include "InputCodePage.h"

#include "compiler/InputKind.h"
#include "compiler/core/CodePage.h"
#include "compiler/core/Errors.h"
#include "compiler/core/Report.h"
#include "compiler/polish/MapHeader.h"

#include <charconv>
#include <stdexcept>

namespace quarn {

namespace {

constexpr std::string_view FileCodePageWord = "file";

} // namespace

int TCodePageChoice::NumberOrDefault() const {
    return Number ? *Number : DefaultAnsiCodePage();
}

// Returns an empty string on success; otherwise the message to show, with `choice` left as it was.
std::string ParseCodePageChoice(std::string_view text, TFileCodePage file,
                                TCodePageChoice& choice) {
    const std::string pages = " (" + std::string(AnsiCodePagesText) + ")";
    if (text == FileCodePageWord) {
        if (file == TFileCodePage::Refused)
            // A compiled map does not say which code page it was compiled in.
            return "'file' is taken by compile only: give the code page the map was compiled "
                   "with" +
                   pages;
        // No number is stored here, so NumberOrDefault falls back to DefaultAnsiCodePage().
        choice = {std::nullopt, true};
        return {};
    }
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text must be the number: "1252x" converts to 1252 but stops before the x, so it is
    // refused, as are an empty text and a leading space or plus sign.
    if (error != std::errc() || end != text.data() + text.size() || !IsAnsiCodePage(number)) {
        if (file == TFileCodePage::Taken)
            return "'" + std::string(text) + "' is neither an 8-bit ANSI code page" + pages +
                   " nor 'file'";
        return "'" + std::string(text) + "' is not an 8-bit ANSI code page" + pages;
    }
    choice = {number, false};
    return {};
}

TInputCodePage InputCodePageOf(const std::string& path, int defaultNumber) {
    const std::string name = FileNameOf(path);
    const std::string number = std::to_string(defaultNumber);
    switch (InputKindOf(path)) {
    case TInputKind::PolishMap: {
        // A TMapFileError from the header is not caught here and reaches the caller, unlike in
        // CodePageMismatchNote.
        const THeaderCodePage header = ReadHeaderCodePage(path);
        switch (header.Found) {
        case THeaderCodePage::TFound::Number:
            return {header.Number, {}};
        case THeaderCodePage::TFound::None:
            return {defaultNumber,
                    "Code page: no CodePage= line in " + name + ", labels read as " + number};
        case THeaderCodePage::TFound::NotLooked:
            return {defaultNumber, "Code page: " + name +
                                       " is not a regular file, its header is not looked at; "
                                       "labels read as " +
                                       number};
        }
        break;
    }
    case TInputKind::OsmData:
        return {defaultNumber, "Code page: " + name + " is UTF-8, labels stored as " + number};
    case TInputKind::CompiledMap:
    case TInputKind::Other:
        break;
    }
    // Compiled maps and inputs of other kinds end here.
    throw std::invalid_argument(path + ": not a Polish-format map or OpenStreetMap file");
}

std::string CodePageMismatchNote(const std::string& path, int readAs) {
    if (InputKindOf(path) != TInputKind::PolishMap)
        return {};
    THeaderCodePage header;
    try {
        header = ReadHeaderCodePage(path);
    } catch (const TMapFileError&) {
        return {}; // a code page that is not one of ours: the compile goes on as asked
    }
    // Only a differing number earns a note: a header with 1250 read as 1252 does, one with 1252
    // does not.
    if (header.Found != THeaderCodePage::TFound::Number || header.Number == readAs)
        return {};
    return "Code page: " + FileNameOf(path) + " says CodePage=" + std::to_string(header.Number) +
           ", its labels are read as " + std::to_string(readAs) +
           "; --codepage file reads each map in its own";
}

} // namespace quarn
