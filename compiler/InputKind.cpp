#include "InputKind.h"

namespace quarn {

namespace {

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i])
            return false;
    }
    return true;
}

} // namespace

TInputKind InputKindOf(std::string_view path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return TInputKind::Other;
    const std::string_view extension = path.substr(dot);
    if (EqualsIgnoringCase(extension, ".mp"))
        return TInputKind::PolishMap;
    if (EqualsIgnoringCase(extension, ".lmp"))
        return TInputKind::CompiledMap;
    return TInputKind::Other;
}

} // namespace quarn
