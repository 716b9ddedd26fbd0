#pragma once
// The 8-bit code page that stands for the system's ANSI code page: labels are upper-cased
// and stored in it, and report text quoting the input is decoded from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn {

/// The name of the process locale for character handling, as the environment gives it
/// (LC_ALL, else LC_CTYPE, else LANG; "tr_TR.UTF-8", say). Empty when none is set.
std::string ProcessLocaleName();

/// The 8-bit ANSI code pages, as messages list them.
inline constexpr std::string_view AnsiCodePagesText = "874, 1250 to 1258";

/// True for the numbers of the 8-bit ANSI code pages: 874 and 1250 to 1258.
constexpr bool IsAnsiCodePage(int number) {
    return number == 874 || (number >= 1250 && number <= 1258);
}

/// One 8-bit code page with its upper-case table and its decoding, both taken from ICU
/// and computed once, so that a byte costs one table look-up.
///
/// Upper-casing follows the case rules of a locale (Turkish maps i to İ) one character
/// at a time and never changes the length of a text: a character whose upper case is
/// more than one character (ß), or is missing from the code page (µ in 1251), stays as
/// it is, and so does a byte that the code page does not define.
///
/// FromNumber throws TQuarnError for a number that IsAnsiCodePage refuses.
class TCodePage {
  public:
    /// Windows-1252, the code page of Western languages, with case rules of no language.
    TCodePage();
    /// The code page `number`, upper-cased with the case rules of the locale named
    /// `localeName` ("tr_TR.UTF-8", "el", "C"; empty, C and POSIX name no language).
    static TCodePage FromNumber(int number, std::string_view localeName = ProcessLocaleName());

    int Number() const { return fNumber; }

    /// The upper case of one byte, never changing a byte into another length.
    uint8_t Upper(uint8_t byte) const { return fUpper[byte]; }
    /// A text upper-cased byte by byte; the result has the length of `bytes`.
    std::string UpperText(std::string_view bytes) const;
    /// UpperText into `out`, whose memory is reused.
    void UpperText(std::string_view bytes, std::string& out) const;

    /// Text in this code page as UTF-8, for showing to a person. Each byte becomes the
    /// character of ICU's round-trip mapping of the page. ICU maps most bytes that the page
    /// leaves undefined to the control character of the same number (0x81 in 1252 is
    /// U+0081), and 0xDB to 0xDE and 0xFC to 0xFF of 874 to the private-use characters
    /// U+F8C1 to U+F8C8; only bytes without any mapping (0xD2 and 0xFF of 1253; 0xCA, 0xD9
    /// to 0xDF, 0xFB, 0xFC and 0xFF of 1255; 0xA1 and 0xA5 of 1257) show as U+FFFD. Files
    /// exported before and the window rely on this decoding: it stays as it is.
    std::string ToUtf8(std::string_view bytes) const;

    /// UTF-8 text in this code page, as labels of other sources come in. A character is
    /// stored as the byte the code page maps it to and back again (never a look-alike). A
    /// character without one becomes the first character of its canonical decomposition
    /// when that has one ("ő" in 1252 becomes "o"), and "?" otherwise. Bytes that are no
    /// UTF-8 become one "?" for each maximal part of a character that cannot be completed,
    /// as Unicode recommends: "\xE2\x82" is one "?", "\xC0\xAF" two.
    std::string FromUtf8(std::string_view utf8) const;

  private:
    struct TBuildTag {};
    explicit TCodePage(TBuildTag) {}

    static constexpr char32_t Undefined = 0xFFFD;

    // The byte of one character, for the encoding direction.
    struct TEncoding {
        char32_t Character = 0;
        uint8_t Byte = 0;
    };

    /// The byte that stands for `character`; false when the code page has none.
    bool Encode(char32_t character, uint8_t& byte) const;
    /// The byte of the first character of the canonical decomposition of `character`;
    /// '?' when it has none or the code page lacks that first character.
    uint8_t EncodeDecomposed(int32_t character) const;

    int fNumber = 1252;
    std::array<uint8_t, 256> fUpper{};
    std::array<char32_t, 256> fDecode{};
    // The defined bytes of fDecode, turned round and sorted by character.
    std::array<TEncoding, 256> fEncode{};
    size_t fEncodeCount = 0;
};

/// The code page that Windows uses for the language of the locale `localeName`: 1251 for
/// Cyrillic languages, 1250 Central European, 1253 Greek, 1254 Turkish, 1255 Hebrew,
/// 1256 Arabic, 1257 Baltic, 1258 Vietnamese, 874 Thai, 1252 for other languages and
/// for a locale that names no language (C, POSIX).
int DefaultAnsiCodePage(std::string_view localeName = ProcessLocaleName());

} // namespace quarn
