#include "JsonText.h"

#include <rapidjson/encodings.h>

namespace quarn {

namespace {

// Bytes read one at a time by RapidJSON's UTF-8 decoder; past the end it gives zeros, which
// no multi-byte character accepts as its continuation.
class TByteInput {
  public:
    using Ch = char;
    explicit TByteInput(std::string_view text) : fText(text) {}
    Ch Take() { return fAt < fText.size() ? fText[fAt++] : '\0'; }
    size_t Tell() const { return fAt; }
    void Seek(size_t at) { fAt = at; }

  private:
    std::string_view fText;
    size_t fAt = 0;
};

} // namespace

std::string ValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    TByteInput in(text);
    while (in.Tell() < text.size()) {
        const size_t start = in.Tell();
        unsigned codepoint = 0;
        if (rapidjson::UTF8<>::Decode(in, &codepoint)) {
            out.append(text.substr(start, in.Tell() - start));
        } else {
            out += "\xEF\xBF\xBD";
            in.Seek(start + 1);
        }
    }
    return out;
}

} // namespace quarn
