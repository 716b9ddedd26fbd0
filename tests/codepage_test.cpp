// Code pages of labels: the default from the locale, upper-casing and decoding, and the
// code page a map names in its header.
#include "compiler/core/CodePage.h"

#include "compiler/polish/MapHeader.h"
#include "store/Errors.h"

#include "TestFiles.h"
#include "compiler/core/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace quarn;

struct TLocaleCase {
    const char* locale;
    int codePage;
};

TEST(CodePage, DefaultFollowsTheLanguageOfTheLocale) {
    const TLocaleCase cases[] = {
        {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251},       {"bg_BG.UTF-8", 1251},
        {"sr_RS", 1251},       {"sr_RS@latin", 1250}, {"pl_PL.UTF-8", 1250},
        {"cs_CZ", 1250},       {"hu_HU", 1250},       {"el_GR.UTF-8", 1253},
        {"tr_TR.UTF-8", 1254}, {"az_AZ", 1254},       {"he_IL.UTF-8", 1255},
        {"ar_EG.UTF-8", 1256}, {"fa_IR", 1256},       {"lt_LT.UTF-8", 1257},
        {"lv_LV", 1257},       {"et_EE", 1257},       {"vi_VN", 1258},
        {"th_TH.UTF-8", 874},  {"de_DE@euro", 1252},  {"en_US.UTF-8", 1252},
        {"fr", 1252},          {"ja_JP.UTF-8", 1252}, {"C", 1252},
        {"C.UTF-8", 1252},     {"POSIX", 1252},       {"", 1252},
        {"RU_ru", 1251},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(DefaultAnsiCodePage(c.locale), c.codePage);
    }
}

struct TUpperCase {
    int codePage;
    const char* locale;
    uint8_t byte;
    uint8_t upper;
};

TEST(CodePage, UpperCasesOneByteAtATime) {
    const TUpperCase cases[] = {
        {1252, "C", 'a', 'A'},
        {1252, "C", 'i', 'I'},
        {1252, "C", '7', '7'},
        {1252, "C", 0xE9, 0xC9},          // é
        {1252, "C", 0x9A, 0x8A},          // š
        {1252, "C", 0xFF, 0x9F},          // ÿ: its upper case Ÿ lies elsewhere in the page
        {1252, "C", 0xDF, 0xDF},          // ß: upper case SS is two characters
        {1252, "C", 0xB5, 0xB5},          // µ: upper case Μ is missing from 1252
        {1252, "C", 0x81, 0x81},          // not a character of 1252
        {1252, "tr_TR.UTF-8", 'i', 'i'},  // İ is missing from 1252
        {1254, "tr_TR.UTF-8", 'i', 0xDD}, // İ
        {1254, "tr_TR.UTF-8", 0xFD, 'I'}, // ı
        {1254, "az_AZ", 'i', 0xDD},
        {1254, "en_US", 'i', 'I'},
        {1254, "tr_TR", 0xE7, 0xC7},       // ç
        {1251, "ru_RU.UTF-8", 0xE0, 0xC0}, // а
        {1251, "ru_RU.UTF-8", 0xFF, 0xDF}, // я
        {1251, "ru_RU.UTF-8", 0xB8, 0xA8}, // ё
        {1251, "ru_RU.UTF-8", 0xB5, 0xB5}, // µ: upper case Μ is missing from 1251
        {1250, "pl_PL", 0xB3, 0xA3},       // ł
        {1250, "pl_PL", 0xB9, 0xA5},       // ą
        {1253, "el_GR", 0xE1, 0xC1},       // α
        {1253, "el_GR", 0xD2, 0xD2},       // not a character of 1253
        {1257, "lt_LT", 0xE0, 0xC0},       // ą
        {874, "th_TH", 0xA1, 0xA1},        // Thai has no case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codePage << " " << c.locale << " " << int(c.byte));
        EXPECT_EQ(TCodePage::FromNumber(c.codePage, c.locale).Upper(c.byte), c.upper);
    }
}

// Upper-casing keeps every character: no byte turns into a substitute "?", and upper-
// casing twice changes nothing more.
TEST(CodePage, UpperCasingDestroysNothing) {
    for (const int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        for (const char* locale : {"C", "tr_TR", "el_GR", "lt_LT"}) {
            SCOPED_TRACE(testing::Message() << number << " " << locale);
            const TCodePage page = TCodePage::FromNumber(number, locale);
            EXPECT_EQ(page.Number(), number);
            for (int b = 0; b < 256; ++b) {
                const uint8_t upper = page.Upper(uint8_t(b));
                if (b != '?') {
                    EXPECT_NE(upper, '?') << b;
                }
                EXPECT_EQ(page.Upper(upper), upper) << b;
            }
        }
    }
}

TEST(CodePage, UpperTextKeepsTheLength) {
    const TCodePage page = TCodePage::FromNumber(1252, "de_DE");
    EXPECT_EQ(page.UpperText("12a stra\xDF"
                             "e \xB5"),
              "12A STRA\xDF"
              "E \xB5");
    EXPECT_EQ(page.UpperText(""), "");
}

TEST(CodePage, DecodesToUtf8) {
    EXPECT_EQ(TCodePage::FromNumber(1251, "C").ToUtf8("\xC0\xE1 1"), "\xD0\x90\xD0\xB1 1"); // Аб
    EXPECT_EQ(TCodePage::FromNumber(1252, "C").ToUtf8("\x80\xE9"), "\xE2\x82\xAC\xC3\xA9"); // €é
    EXPECT_EQ(TCodePage::FromNumber(1253, "C").ToUtf8("\xD2"), "\xEF\xBF\xBD"); // undefined
    EXPECT_EQ(TCodePage().ToUtf8("x\xFF"), "x\xC3\xBF");
}

// The bytes a code page leaves undefined decode as ICU's round-trip table has them, which
// is what the user's guide and ToUtf8's comment promise: the control character of the
// same number in most pages, private-use characters for eight bytes of 874, and U+FFFD
// only for the bytes without any mapping in 1253, 1255 and 1257.
TEST(CodePage, UndefinedBytesDecodeAsIcuMapsThem) {
    const std::map<int, std::set<int>> replaced = {
        {1253, {0xD2, 0xFF}},
        {1255, {0xCA, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xFB, 0xFC, 0xFF}},
        {1257, {0xA1, 0xA5}},
    };
    const std::set<int> privateUse874 = {0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF};
    for (const int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        const TCodePage page = TCodePage::FromNumber(number, "C");
        const auto found = replaced.find(number);
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            SCOPED_TRACE(std::to_string(number) + " byte " + std::to_string(byte));
            // Every byte of 0x80 and above decodes to a character of two or three bytes.
            const std::string utf8 = page.ToUtf8(std::string(1, char(byte)));
            ASSERT_TRUE(utf8.size() == 2 || utf8.size() == 3);
            const char32_t character =
                utf8.size() == 2
                    ? char32_t((utf8[0] & 0x1F) << 6 | (utf8[1] & 0x3F))
                    : char32_t((utf8[0] & 0x0F) << 12 | (utf8[1] & 0x3F) << 6 | (utf8[2] & 0x3F));
            if (found != replaced.end() && found->second.count(byte))
                EXPECT_EQ(character, 0xFFFDu);
            else if (number == 874 && privateUse874.count(byte))
                EXPECT_EQ(character, 0xF8C1u + (byte < 0xFC ? byte - 0xDB : byte - 0xFC + 4));
            else if (character < 0xA0)
                EXPECT_EQ(character, char32_t(byte)) << "a control of another number";
            else
                EXPECT_TRUE(character != 0xFFFD && (character < 0xE000 || character > 0xF8FF));
        }
    }
    EXPECT_EQ(TCodePage::FromNumber(1252, "C").ToUtf8("\x81"), "\xC2\x81");
    EXPECT_EQ(TCodePage::FromNumber(874, "C").ToUtf8("\xDB"), "\xEF\xA3\x81");
}

struct TFromUtf8Case {
    int codePage;
    const char* utf8;
    const char* bytes;
};

TEST(CodePage, EncodesUtf8) {
    const TFromUtf8Case cases[] = {
        {1252, "", ""},
        {1252, "Main St 12/3a", "Main St 12/3a"},
        {1252,
         "Stra\xC3\x9F"
         "e \xC3\xA9 \xE2\x82\xAC",
         "Stra\xDF"
         "e \xE9 \x80"},                        // ß é €
        {1252, "\xC5\x91", "o"},                // ő: o and a double acute
        {1252, "\xC7\x96", "u"},                // ǖ: its decomposition starts with u, not ü
        {1252, "\xC5\x82", "?"},                // ł has no decomposition
        {1252, "\xE4\xB8\xAD", "?"},            // 中
        {1252, "\xED\x95\x9C", "?"},            // 한: decomposes into letters not in 1252
        {1252, "\xF0\x9F\x98\x80", "?"},        // an emoji: one character, one "?"
        {1252, "e\xCC\x81", "e?"},              // a combining accent stands alone
        {1250, "\xC5\x91\xC5\x82", "\xF5\xB3"}, // ő ł
        {1250, "\xC5\x9D", "s"},                // ŝ
        {1251, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
         "\xCC\xEE\xF1\xEA\xE2\xE0"},           // Москва
        {1251, "\xD0\xB9\xD1\x91", "\xE9\xB8"}, // й ё: in the page, though they decompose
        {1251, "\xD3\xA3", "\xE8"},             // ӣ: и and a macron
        {1251, "\xC3\xA9", "e"},                // é
        // Bytes that are no UTF-8: one "?" for each maximal part of a character.
        {1252,
         "a\xFF"
         "b",
         "a?b"},
        {1252, "\x80", "?"},
        {1252,
         "\xE2\x82"
         "1",
         "?1"},                             // a cut-off €
        {1252, "\xF0\x9F\x98", "?"},        // a cut-off emoji at the end
        {1252, "\xC0\xAF", "??"},           // an overlong "/"
        {1252, "\xED\xA0\x80", "???"},      // a surrogate
        {1252, "\xF4\x90\x80\x80", "????"}, // beyond U+10FFFF
        {1251,
         "\xD0"
         "\xD0\x90",
         "?\xC0"}, // a lead byte, then А
    };
    for (const auto& c : cases) {
        const std::string utf8 = c.utf8;
        SCOPED_TRACE(testing::Message() << c.codePage << " " << testing::PrintToString(utf8));
        EXPECT_EQ(TCodePage::FromNumber(c.codePage, "C").FromUtf8(utf8), c.bytes);
    }
}

TEST(CodePage, EncodesEveryCharacterItDecodes) {
    for (const int number : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
        SCOPED_TRACE(number);
        const TCodePage page = TCodePage::FromNumber(number, "C");
        std::string defined;
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, char(b));
            const std::string utf8 = page.ToUtf8(byte);
            if (utf8 == "\xEF\xBF\xBD") // a byte the page does not define
                continue;
            EXPECT_EQ(page.FromUtf8(utf8), byte) << b;
            defined += byte;
        }
        EXPECT_EQ(page.ToUtf8(page.FromUtf8(page.ToUtf8(defined))), page.ToUtf8(defined));
    }
}

TEST(CodePage, OnlyAnsiCodePages) {
    for (const int number : {0, 437, 850, 866, 932, 1249, 1259, 65001}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(TCodePage::FromNumber(number, "C"), TQuarnError);
    }
}

TEST(CodePage, ProcessLocaleFromTheEnvironment) {
    test::TScopedEnv all("LC_ALL", nullptr);
    test::TScopedEnv ctype("LC_CTYPE", "tr_TR.UTF-8");
    test::TScopedEnv lang("LANG", "ru_RU.UTF-8");
    EXPECT_EQ(ProcessLocaleName(), "tr_TR.UTF-8");
    EXPECT_EQ(DefaultAnsiCodePage(), 1254);
    EXPECT_EQ(TCodePage::FromNumber(1254).Upper('i'), 0xDD);
    {
        test::TScopedEnv allSet("LC_ALL", "el_GR.UTF-8");
        EXPECT_EQ(DefaultAnsiCodePage(), 1253);
    }
    {
        test::TScopedEnv ctypeEmpty("LC_CTYPE", "");
        EXPECT_EQ(DefaultAnsiCodePage(), 1251);
    }
    test::TScopedEnv langGone("LANG", nullptr);
    test::TScopedEnv ctypeGone("LC_CTYPE", nullptr);
    EXPECT_EQ(ProcessLocaleName(), "");
    EXPECT_EQ(DefaultAnsiCodePage(), 1252);
}

struct THeaderCase {
    const char* name;
    std::string text;
    std::optional<int> codePage; // none: the header names none
};

TEST(HeaderCodePage, ReadFromTheFirstSection) {
    const THeaderCase cases[] = {
        {"as written", "; made by hand\n\n[IMG ID]\nID=1\nCodePage=1251\n[END-IMG ID]\n", 1251},
        {"BOM, CR LF, any case, blanks", "\xEF\xBB\xBF[IMG ID]\r\n  codepage =\t1250 \r\n", 1250},
        {"last line without LF", "[img id]\nCodePage=874", 874},
        {"the first line counts", "[IMG ID]\nCodePage=1257\nCodePage=1251\n", 1257},
        {"none", "[IMG ID]\nID=1\n[END-IMG ID]\n[POI]\nType=0x3300\n[END]\n", std::nullopt},
        {"after the header's end", "[IMG ID]\nID=1\n[END-IMG ID]\nCodePage=1251\n", std::nullopt},
        {"header ended by [END]", "[IMG ID]\n[END]\nCodePage=1251\n", std::nullopt},
        {"not the first section", "[POLYGON]\nCodePage=1251\n[END]\n[IMG ID]\nCodePage=1251\n",
         std::nullopt},
        {"other keys", "[IMG ID]\nCodePages=1251\nMyCodePage=1250\n; CodePage=1253\n",
         std::nullopt},
        {"empty file", "", std::nullopt},
        // Only the head of a file is read: a line past it is not seen.
        {"past the head", "[IMG ID]\n" + std::string(MapHeaderLookBytes, ';') + "\nCodePage=1251\n",
         std::nullopt},
    };
    test::TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("map.mp");
        test::WriteFile(path, c.text);
        const THeaderCodePage header = ReadHeaderCodePage(path);
        if (c.codePage) {
            EXPECT_EQ(header.Found, THeaderCodePage::TFound::Number);
            EXPECT_EQ(header.Number, *c.codePage);
        } else {
            EXPECT_EQ(header.Found, THeaderCodePage::TFound::None);
        }
    }
}

TEST(HeaderCodePage, UnknownCodePageNamesTheLine) {
    const struct {
        std::string text;
        const char* where; // the message after the path
    } cases[] = {
        {"[IMG ID]\nID=1\nCodePage=65001\n", ":3: 'CodePage=65001'"},
        {"\xEF\xBB\xBF[IMG ID]\r\nCodePage=936\r\n", ":2: 'CodePage=936'"},
        {"[IMG ID]\nCodePage=\n", ":2: 'CodePage='"},
        {"[IMG ID]\nCodePage=cp1251\n", ":2: 'CodePage=cp1251'"},
    };
    test::TTempDir dir;
    const std::string path = dir.File("map.mp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        test::WriteFile(path, c.text);
        try {
            ReadHeaderCodePage(path);
            ADD_FAILURE() << "no error";
        } catch (const TMapFileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      path + c.where +
                          " names no 8-bit ANSI code page (874, 1250 to 1258): give the code "
                          "page of the map's labels with --codepage");
        }
    }
}

// A FIFO is not opened at all: opening it would block here without a writer, and with one
// would take bytes the compiler needs.
TEST(HeaderCodePage, FifoIsNotLookedAt) {
    test::TTempDir dir;
    const std::string fifo = dir.File("fifo.mp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadHeaderCodePage(fifo).Found, THeaderCodePage::TFound::NotLooked);
    EXPECT_THROW(ReadHeaderCodePage(dir.File("missing.mp")), std::system_error);
    EXPECT_THROW(ReadHeaderCodePage(dir.Path().string()), std::system_error);
}
