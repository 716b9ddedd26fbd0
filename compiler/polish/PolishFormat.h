#pragma once
// The fixed texts of the Polish format that the compiler looks for, in one place: the
// headers of the sections it compiles, the line that ends every section, and the keys of
// the lines it reads. A line is a header or an end only when it is exactly the text; a
// line holds a key when it begins with it.
#include <string_view>

namespace quarn {

/// The header section that opens a map; only quarnc's "--codepage file" reads it, for its
/// "CodePage=" line (MapHeader.h).
inline constexpr std::string_view MapHeaderHeader = "[IMG ID]";
/// The code page of the map's text, in the header section: "CodePage=1251". Its key is
/// compared without regard to case.
inline constexpr std::string_view CodePageKey = "CodePage";

inline constexpr std::string_view PolygonHeader = "[POLYGON]";
inline constexpr std::string_view PoiHeader = "[POI]";
/// Ends every section, and is the only line at which a chunk of lines ends.
inline constexpr std::string_view SectionEndLine = "[END]";

/// A section's type: "Type=0x13".
inline constexpr std::string_view TypeKey = "Type=0x";
/// The points of a ring or of a house number: "Data0=(55.75,37.60),(55.76,37.60)".
inline constexpr std::string_view DataKey = "Data";
/// A house number's label: "Label=12".
inline constexpr std::string_view LabelKey = "Label=";

} // namespace quarn
