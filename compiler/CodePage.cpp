/*
 * Fills a table that upper-cases single bytes when a page is made, and turns text into UTF-8 one
 * byte at a time, without looking at the page's number.
 */
#include "CodePage.h"

namespace quarn {

// Placeholder until the code page tables arrive: ASCII upper-casing, Latin-1 decoding.
TCodePage::TCodePage() {
    for (int b = 0; b < 256; ++b) fUpper[b] = uint8_t(b >= 'a' && b <= 'z' ? b - 32 : b);
}

TCodePage TCodePage::FromNumber(int number) {
    TCodePage page;
    page.fNumber = number;
    return page;
}

std::string TCodePage::ToUtf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // A byte from 0x80 up becomes two: 0xE9 gives 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int DefaultAnsiCodePage() { return 1252; }

} // namespace quarn
