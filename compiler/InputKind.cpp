#include "InputKind.h"

#include "store/FileIo.h"

#include <array>

namespace quarn {

namespace {

struct TInputSuffix {
    std::string_view Suffix; // lower case
    TInputKind Kind;
    std::string_view OsmFormat; // how libosmium reads it; empty for the other kinds
    bool Titled;                // named in the title of a dialog's filter
    TExpectedContent Content;   // what the file's bytes must show
};

// The one table of the names the programs take, in the order messages and dialogs list
// them. Where several suffixes end a name, the longest decides: "x.osm.pbf" is ".osm.pbf".
constexpr TExpectedContent PbfContent{TContentKind::OsmPbf, "OpenStreetMap PBF data"};
constexpr std::array<TInputSuffix, 8> InputSuffixes{{
    {".mp", TInputKind::PolishMap, "", true, {TContentKind::PolishMap, "a Polish-format map"}},
    {".osm.pbf", TInputKind::OsmData, "pbf", true, PbfContent},
    {".pbf", TInputKind::OsmData, "pbf", false, PbfContent},
    {".osm", TInputKind::OsmData, "osm", true, {TContentKind::OsmXml, "OpenStreetMap XML"}},
    {".osm.bz2",
     TInputKind::OsmData,
     "osm.bz2",
     false,
     {TContentKind::Bzip2, "OpenStreetMap XML compressed with bzip2"}},
    {".osm.gz",
     TInputKind::OsmData,
     "osm.gz",
     false,
     {TContentKind::Gzip, "OpenStreetMap XML compressed with gzip"}},
    {".opl", TInputKind::OsmData, "opl", false, {TContentKind::Text, "OpenStreetMap OPL text"}},
    {".lmp", TInputKind::CompiledMap, "", true, {TContentKind::CompiledMap, "a compiled map"}},
}};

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

const TInputSuffix* SuffixOf(std::string_view name) {
    const TInputSuffix* found = nullptr;
    for (const TInputSuffix& suffix : InputSuffixes)
        if (EndsWithIgnoringCase(name, suffix.Suffix) &&
            (!found || suffix.Suffix.size() > found->Suffix.size()))
            found = &suffix;
    return found;
}

// The suffixes of `kind` in the table's order, each written as `before` + suffix +
// `after`, with `between` between two of them.
std::string Join(TInputKind kind, std::string_view before, std::string_view after,
                 std::string_view between, bool titledOnly = false, bool firstOnly = false) {
    std::string text;
    for (const TInputSuffix& suffix : InputSuffixes) {
        if (suffix.Kind != kind || (titledOnly && !suffix.Titled))
            continue;
        if (!text.empty())
            text.append(between);
        text.append(before).append(suffix.Suffix).append(after);
        if (firstOnly)
            break;
    }
    return text;
}

} // namespace

std::string_view KindSuffixOf(std::string_view path) {
    const std::string_view name = NameOf(path);
    if (const TInputSuffix* suffix = SuffixOf(name); suffix && suffix->Kind == TInputKind::OsmData)
        return name.substr(name.size() - suffix->Suffix.size());
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

std::string_view OsmFormatOf(std::string_view path) {
    const TInputSuffix* suffix = SuffixOf(NameOf(path));
    return suffix ? suffix->OsmFormat : std::string_view();
}

TInputKind InputKindOf(std::string_view path) {
    // Standard input can be read once only, which OpenStreetMap data, read in several
    // passes, cannot be.
    if (IsStandardInput(path))
        return TInputKind::PolishMap;
    const TInputSuffix* suffix = SuffixOf(NameOf(path));
    return suffix ? suffix->Kind : TInputKind::Other;
}

TExpectedContent ExpectedContentOf(std::string_view path) {
    const TInputSuffix* suffix = SuffixOf(NameOf(path));
    return suffix ? suffix->Content : TExpectedContent{TContentKind::Unknown, "known"};
}

TExpectedContent ExpectedContentOf(TInputKind kind) {
    for (const TInputSuffix& suffix : InputSuffixes)
        if (suffix.Kind == kind)
            return suffix.Content;
    return {TContentKind::Unknown, "known"};
}

std::string SuffixListOf(TInputKind kind) {
    return Join(kind, "", "", ", ");
}

std::string DialogPatternsOf(TInputKind kind) {
    return Join(kind, "*", "", ";");
}

std::string DialogTitleOf(TInputKind kind, bool firstOnly) {
    return Join(kind, "(*", ")", "", true, firstOnly);
}

} // namespace quarn
