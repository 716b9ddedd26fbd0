/*
 * Turns an object's tag values into an outline kind, keeping no state between calls.
 * TOsmTags::Take gathers the tags one at a time, and the kind functions then read the filled
 * struct. Place and population first become a polygon type, where 0 means no town area, and
 * ClassifyPolygonType turns a nonzero type into a kind at the given city-area level. A boundary
 * that gets no type from its own tags can be decided later through LabelledBoundaryKind, with the
 * tags of its label node.
 */
#include "OsmRules.h"

#include "compiler/core/ObjectTypes.h"
#include "store/MapFormat.h"

#include <cstring>

namespace quarn {

namespace {

bool Is(const char* value, std::string_view expected) {
    return value && expected == value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Town areas rank above this population whatever their place says.
constexpr uint64_t CityPopulation = 200000;

} // namespace

// Keeps the pointer, not a copy, so the value's text must outlive the use of this struct. A key
// taken twice leaves the later value.
void TOsmTags::Take(const char* key, const char* value) {
    // Most tags are none of these: the first letter turns them away with one comparison.
    switch (key[0]) {
    case 'a':
        if (std::strcmp(key, "addr:housenumber") == 0)
            HouseNumber = value;
        break;
    case 'b':
        if (std::strcmp(key, "building") == 0)
            Building = value;
        else if (std::strcmp(key, "boundary") == 0)
            Boundary = value;
        break;
    case 'p':
        if (std::strcmp(key, "place") == 0)
            Place = value;
        else if (std::strcmp(key, "population") == 0)
            Population = value;
        break;
    case 't':
        if (std::strcmp(key, "type") == 0)
            Type = value;
        break;
    default:
        break;
    }
}

bool IsBuilding(const TOsmTags& tags) {
    return tags.Building && !Is(tags.Building, "no");
}

std::optional<uint64_t> PopulationValue(std::string_view text) {
    uint64_t value = 0;
    bool anyDigit = false;
    char before = 0; // the last character that was not a blank
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t')
            continue;
        if (IsDigit(c)) {
            // Tests before multiplying, so the product cannot wrap: after 1844674407370955161 a
            // digit 5 still fits and gives UINT64_MAX, while a 6 is refused.
            if (value > (UINT64_MAX - uint64_t(c - '0')) / 10)
                return std::nullopt;
            value = value * 10 + uint64_t(c - '0');
            anyDigit = true;
        } else if (c == ',' || c == '.' || c == '\'') {
            size_t next = i + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t'))
                ++next;
            // Blanks do not count as neighbours: "1 , 200" gives 1200, but "1,,200", ",5" and "5,"
            // give nothing. A point is a separator too, so "1.5" reads as 15.
            if (!IsDigit(before) || next == text.size() || !IsDigit(text[next]))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        before = c;
    }
    if (!anyDigit)
        return std::nullopt;
    return value;
}

namespace {

uint32_t PlaceTypeOf(const char* place, std::optional<uint64_t> population) {
    uint32_t type = 0;
    if (Is(place, "city"))
        type = 0x01;
    else if (Is(place, "town"))
        type = 0x02;
    else if (Is(place, "village") || Is(place, "hamlet"))
        type = 0x03;
    // Only a recognised place is raised: a village of 200001 becomes 0x01, one of exactly 200000
    // stays 0x03, and an unknown place stays 0 whatever its population.
    if (type != 0 && population && *population > CityPopulation)
        type = 0x01;
    return type;
}

} // namespace

uint32_t PlaceType(const char* place, const char* population) {
    return PlaceTypeOf(place, population ? PopulationValue(population) : std::nullopt);
}

bool IsMultipolygon(const TOsmTags& tags) {
    return Is(tags.Type, "multipolygon");
}

bool IsAdministrativeBoundary(const TOsmTags& tags) {
    return Is(tags.Boundary, "administrative") &&
           (Is(tags.Type, "boundary") || Is(tags.Type, "multipolygon"));
}

uint8_t WayOutlineKind(const TOsmTags& tags, int32_t cityAreaLevel) {
    if (IsBuilding(tags))
        return rkBuilding;
    if (const uint32_t type = PlaceType(tags.Place, tags.Population))
        return ClassifyPolygonType(type, cityAreaLevel);
    return rkNone;
}

uint8_t RelationOutlineKind(const TOsmTags& tags, int32_t cityAreaLevel) {
    if (IsMultipolygon(tags) && IsBuilding(tags))
        return rkBuilding;
    if (IsMultipolygon(tags) || IsAdministrativeBoundary(tags))
        if (const uint32_t type = PlaceType(tags.Place, tags.Population))
            return ClassifyPolygonType(type, cityAreaLevel);
    return rkNone;
}

// The last test keeps out a boundary whose own place has a type but gives rkNone at this level:
// its label is not asked.
bool MayTakePlaceFromLabel(const TOsmTags& tags, int32_t cityAreaLevel) {
    return IsAdministrativeBoundary(tags) && RelationOutlineKind(tags, cityAreaLevel) == rkNone &&
           PlaceType(tags.Place, tags.Population) == 0;
}

uint8_t LabelledBoundaryKind(std::optional<uint64_t> boundaryPopulation, const TOsmTags& labelTags,
                             int32_t cityAreaLevel) {
    if (!boundaryPopulation && labelTags.Population)
        boundaryPopulation = PopulationValue(labelTags.Population);
    if (const uint32_t type = PlaceTypeOf(labelTags.Place, boundaryPopulation))
        return ClassifyPolygonType(type, cityAreaLevel);
    return rkNone;
}

} // namespace quarn
