#include "MapHeader.h"

#include "compiler/core/CodePage.h"
#include "compiler/core/Errors.h"
#include "compiler/polish/PolishFormat.h"
#include "store/Errors.h"
#include "store/FileIo.h"

#include <charconv>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace quarn {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Letters a to z only, the same in every locale.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] | 0x20) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] | 0x20) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// The code page that a "CodePage=" value names; 0 when it names none.
int CodePageNumberOf(std::string_view value) {
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || !IsAnsiCodePage(number))
        return 0;
    return number;
}

} // namespace

THeaderCodePage ReadHeaderCodePage(const std::string& path) {
    using TFound = THeaderCodePage::TFound;
    // A FIFO is not even opened: opening its reading end lets a writer that waits for one
    // go on, and once this end is closed again its next write would meet no reader.
    // Whatever cannot be looked at is left to the compiler to open and to refuse.
    struct stat status {};
    if (!IsStandardInput(path) && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode))
        return {TFound::NotLooked};
    // Not blocking, should the name have become a FIFO since.
    const TOpenedFile file = OpenToRead(path, O_NONBLOCK);
    if (!S_ISREG(file.Status.st_mode))
        return {TFound::NotLooked};

    std::string head(MapHeaderLookBytes, '\0');
    head.resize(ReadAt(file.Fd.Get(), head.data(), head.size(), 0, path));
    // A line cut by the end of what was read is not looked at, unless the file ends there.
    const bool wholeFile = head.size() < MapHeaderLookBytes;
    std::string_view rest = head;
    if (rest.starts_with(ByteOrderMark))
        rest.remove_prefix(ByteOrderMark.size());

    bool inHeader = false;
    for (int64_t lineNumber = 1; !rest.empty(); ++lineNumber) {
        const size_t lineEnd = rest.find('\n');
        if (lineEnd == std::string_view::npos && !wholeFile)
            break;
        std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(lineEnd == std::string_view::npos ? rest.size() : lineEnd + 1);
        while (line.ends_with('\r'))
            line.remove_suffix(1);

        if (line.starts_with('[')) {
            // The header counts only as the first section, and ends at the next line that
            // opens or ends one ("[END-IMG ID]", "[END]").
            if (inHeader || !EqualIgnoringCase(Trimmed(line), MapHeaderHeader))
                return {TFound::None};
            inHeader = true;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inHeader || equals == std::string_view::npos ||
            !EqualIgnoringCase(Trimmed(line.substr(0, equals)), CodePageKey))
            continue;
        const int number = CodePageNumberOf(Trimmed(line.substr(equals + 1)));
        if (number == 0)
            throw TMapFileError(path + ":" + std::to_string(lineNumber) + ": '" +
                                std::string(Trimmed(line)) + "' names no 8-bit ANSI code page (" +
                                std::string(AnsiCodePagesText) +
                                "): give the code page of the map's labels with --codepage");
        return {TFound::Number, number};
    }
    return {TFound::None};
}

} // namespace quarn
