#pragma once
// The 8-bit code page that stands for the system's ANSI code page: labels are upper-cased
// and stored in it, and report text quoting the input is decoded from it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

/// One 8-bit code page with its upper-case table and its decoding to UTF-8.
/// Throws TQuarnError from FromNumber for a code page it does not know.
class TCodePage {
  public:
    /// Windows-1252, the code page of Western languages.
    TCodePage();
    static TCodePage FromNumber(int number);

    int Number() const { return fNumber; }

    /// The upper case of one byte, never changing a byte into another length.
    uint8_t Upper(uint8_t byte) const { return fUpper[byte]; }

    /// Text in this code page as UTF-8, for showing to a person.
    std::string ToUtf8(std::string_view bytes) const;

  private:
    int fNumber = 1252;
    std::array<uint8_t, 256> fUpper{};
};

/// The code page Windows would use for the language of the process locale
/// (1251 for Cyrillic languages, 1252 for Western ones and for C/POSIX, ...).
int DefaultAnsiCodePage();

} // namespace quarn
