#include "InputKind.h"

#include <array>

namespace quarn {

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size())
        return false;
    text = text.substr(text.size() - lowerSuffix.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != lowerSuffix[i])
            return false;
    }
    return true;
}

std::string_view NameOf(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct TOsmSuffix {
    std::string_view Suffix;
    std::string_view Format;
};

// Longer suffixes first: "x.osm.pbf" is read as ".osm.pbf", not as ".pbf".
constexpr std::array<TOsmSuffix, 6> OsmSuffixes{{{".osm.pbf", "pbf"},
                                                 {".osm.bz2", "osm.bz2"},
                                                 {".osm.gz", "osm.gz"},
                                                 {".pbf", "pbf"},
                                                 {".osm", "osm"},
                                                 {".opl", "opl"}}};

const TOsmSuffix* OsmSuffixOf(std::string_view name) {
    for (const TOsmSuffix& suffix : OsmSuffixes)
        if (EndsWithIgnoringCase(name, suffix.Suffix))
            return &suffix;
    return nullptr;
}

} // namespace

std::string_view KindSuffixOf(std::string_view path) {
    const std::string_view name = NameOf(path);
    if (const TOsmSuffix* suffix = OsmSuffixOf(name))
        return name.substr(name.size() - suffix->Suffix.size());
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view OsmFormatOf(std::string_view path) {
    const TOsmSuffix* suffix = OsmSuffixOf(NameOf(path));
    return suffix ? suffix->Format : std::string_view();
}

TInputKind InputKindOf(std::string_view path) {
    const std::string_view name = NameOf(path);
    if (OsmSuffixOf(name))
        return TInputKind::OsmData;
    if (EndsWithIgnoringCase(name, ".mp"))
        return TInputKind::PolishMap;
    if (EndsWithIgnoringCase(name, ".lmp"))
        return TInputKind::CompiledMap;
    return TInputKind::Other;
}

} // namespace quarn
