#include "CodePage.h"

#include "store/Errors.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quarn {

namespace {

// The language and the modifier of a POSIX locale name, language[_territory][.codeset][@modifier].
struct TLocaleParts {
    std::string Language; // lower case; empty when the name names no language (C, POSIX)
    std::string Modifier; // "latin" in sr_RS@latin
};

TLocaleParts SplitLocaleName(std::string_view name) {
    TLocaleParts parts;
    if (const size_t at = name.find('@'); at != std::string_view::npos) {
        parts.Modifier = std::string(name.substr(at + 1));
        name = name.substr(0, at);
    }
    const std::string_view language = name.substr(0, name.find_first_of("_.-"));
    // ISO 639 codes have two or three letters, which also rules out "C" and "POSIX".
    if (language.size() < 2 || language.size() > 3)
        return parts;
    for (const char c : language) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return parts;
        parts.Language += char(c | 0x20);
    }
    return parts;
}

bool OneOf(const std::string& language, std::initializer_list<std::string_view> list) {
    for (const std::string_view item : list)
        if (language == item)
            return true;
    return false;
}

using TConverterPtr = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

TConverterPtr OpenConverter(int number) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "windows-" + std::to_string(number);
    TConverterPtr converter(ucnv_open(name.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status))
        throw TQuarnError("code page " + std::to_string(number) +
                          " is not available: " + u_errorName(status));
    // Only exact round-trip mappings: a byte or character without one fails the
    // conversion instead of becoming a substitute or a look-alike.
    status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &status);
    ucnv_setFallback(converter.get(), false);
    return converter;
}

// The one character that `byte` stands for; 0 with false when the page lacks it.
bool DecodeByte(UConverter* converter, uint8_t byte, UChar32& character) {
    const char in = char(byte);
    UChar out[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
    if (U_FAILURE(status) || length <= 0)
        return false;
    int32_t i = 0;
    U16_NEXT(out, i, length, character);
    return i == length;
}

// One character as UTF-16, in `out` of room for two units.
bool ToUtf16(UChar32 character, UChar out[2], int32_t& length) {
    UBool error = false;
    length = 0;
    U16_APPEND(out, length, 2, character, error);
    return !error;
}

// The one byte that encodes `character`; false when the page lacks it.
bool EncodeCharacter(UConverter* converter, UChar32 character, uint8_t& byte) {
    UChar in[2];
    int32_t inLength = 0;
    if (!ToUtf16(character, in, inLength))
        return false;
    char out[4];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter, out, 4, in, inLength, &status);
    if (U_FAILURE(status) || length != 1)
        return false;
    byte = uint8_t(out[0]);
    return true;
}

// The upper case of one character by the rules of `caseLocale`; false when it is not
// exactly one character. Character by character, as the system's own upper-casing works:
// the one-to-one mapping of Unicode, with the dotted capital I of Turkic languages. The
// full rules of other languages would do more than that (Greek drops accents).
bool UpperCharacter(UChar32 character, const char* caseLocale, UChar32& upper) {
    if (std::strcmp(caseLocale, "tr") != 0 && std::strcmp(caseLocale, "az") != 0) {
        upper = u_toupper(character);
        return true;
    }
    UChar in[2];
    int32_t inLength = 0;
    if (!ToUtf16(character, in, inLength))
        return false;
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(out, 8, in, inLength, caseLocale, &status);
    if (U_FAILURE(status) || length <= 0 || length > 8)
        return false;
    int32_t i = 0;
    U16_NEXT(out, i, length, upper);
    return i == length;
}

} // namespace

std::string ProcessLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

int DefaultAnsiCodePage(std::string_view localeName) {
    const TLocaleParts locale = SplitLocaleName(localeName);
    const std::string& language = locale.Language;
    // Languages written in two scripts: the modifier names the one that is not the default.
    if (language == "sr")
        return locale.Modifier == "latin" ? 1250 : 1251;
    if (language == "bs")
        return locale.Modifier == "cyrillic" ? 1251 : 1250;
    if (language == "uz")
        return locale.Modifier == "cyrillic" ? 1251 : 1254;
    if (OneOf(language, {"be", "bg", "ru", "uk", "mk", "kk", "ky", "mn", "tg", "tt", "ba", "sah"}))
        return 1251;
    if (OneOf(language, {"cs", "hr", "hu", "pl", "ro", "sk", "sl", "sq", "tk"}))
        return 1250;
    if (language == "el")
        return 1253;
    if (OneOf(language, {"tr", "az"}))
        return 1254;
    if (OneOf(language, {"he", "iw", "yi"}))
        return 1255;
    if (OneOf(language, {"ar", "fa", "ur", "ug"}))
        return 1256;
    if (OneOf(language, {"et", "lt", "lv"}))
        return 1257;
    if (language == "vi")
        return 1258;
    if (language == "th")
        return 874;
    return 1252;
}

TCodePage::TCodePage() {
    // Built once: every compile state starts with it.
    static const TCodePage western = FromNumber(1252, "");
    *this = western;
}

TCodePage TCodePage::FromNumber(int number, std::string_view localeName) {
    if (!IsAnsiCodePage(number))
        throw TQuarnError("code page " + std::to_string(number) +
                          " is not an 8-bit ANSI code page (" + std::string(AnsiCodePagesText) +
                          ")");
    const TLocaleParts locale = SplitLocaleName(localeName);
    // ICU's case rules depend on the language alone; "root" has no special rules.
    const std::string caseLocale = locale.Language.empty() ? "root" : locale.Language;
    const TConverterPtr converter = OpenConverter(number);

    TCodePage page(TBuildTag{});
    page.fNumber = number;
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        page.fUpper[b] = byte;
        page.fDecode[b] = Undefined;
        UChar32 character = 0;
        if (!DecodeByte(converter.get(), byte, character))
            continue;
        page.fDecode[b] = char32_t(character);
        page.fEncode[page.fEncodeCount++] = {char32_t(character), byte};
        UChar32 upper = 0;
        uint8_t upperByte = 0;
        if (UpperCharacter(character, caseLocale.c_str(), upper) &&
            EncodeCharacter(converter.get(), upper, upperByte))
            page.fUpper[b] = upperByte;
    }
    // The converter gives round-trip mappings only, so no two bytes share a character.
    std::sort(page.fEncode.begin(), page.fEncode.begin() + page.fEncodeCount,
              [](const TEncoding& a, const TEncoding& b) { return a.Character < b.Character; });
    return page;
}

std::string TCodePage::UpperText(std::string_view bytes) const {
    std::string out;
    UpperText(bytes, out);
    return out;
}

void TCodePage::UpperText(std::string_view bytes, std::string& out) const {
    // Byte by byte into the room `out` has: a house number's label is a few bytes, for
    // which a copy first would cost more than the upper-casing.
    out.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        out[i] = char(fUpper[uint8_t(bytes[i])]);
}

std::string TCodePage::ToUtf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const char32_t character = fDecode[uint8_t(c)];
        if (character < 0x80) {
            out += char(character);
            continue;
        }
        uint8_t encoded[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(encoded, length, UChar32(character));
        out.append(reinterpret_cast<const char*>(encoded), size_t(length));
    }
    return out;
}

bool TCodePage::Encode(char32_t character, uint8_t& byte) const {
    const auto end = fEncode.begin() + fEncodeCount;
    const auto found =
        std::lower_bound(fEncode.begin(), end, character,
                         [](const TEncoding& e, char32_t c) { return e.Character < c; });
    if (found == end || found->Character != character)
        return false;
    byte = found->Byte;
    return true;
}

std::string TCodePage::FromUtf8(std::string_view utf8) const {
    std::string out;
    out.reserve(utf8.size());
    const char* const text = utf8.data();
    const size_t length = utf8.size();
    size_t i = 0;
    while (i < length) {
        // An ill-formed sequence comes back as a negative character, with `i` past its
        // maximal part: a lead byte and the trail bytes that could still have completed it.
        UChar32 character;
        U8_NEXT(text, i, length, character);
        uint8_t byte = '?';
        if (character >= 0 && !Encode(char32_t(character), byte))
            byte = EncodeDecomposed(character);
        out += char(byte);
    }
    return out;
}

uint8_t TCodePage::EncodeDecomposed(int32_t character) const {
    UErrorCode status = U_ZERO_ERROR;
    // ICU's own instance, built once and shared; nothing to release.
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status))
        return '?';
    // Canonical decompositions are a few characters; one longer than this room fails
    // with an overflow and counts as none.
    UChar decomposition[32];
    const int32_t decomposed = unorm2_getDecomposition(nfd, character, decomposition,
                                                       int32_t(std::size(decomposition)), &status);
    if (U_FAILURE(status) || decomposed <= 0)
        return '?';
    int32_t at = 0;
    UChar32 first;
    U16_NEXT(decomposition, at, decomposed, first);
    uint8_t byte = 0;
    return Encode(char32_t(first), byte) ? byte : uint8_t('?');
}

} // namespace quarn
