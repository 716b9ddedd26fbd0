#pragma once
// Which OpenStreetMap objects are compiled, and as what, from their tags alone.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarn {

/// The values of the tags that the rules read; nullptr for a tag the object lacks.
struct TOsmTags {
    const char* Building = nullptr;
    const char* Place = nullptr;
    const char* Population = nullptr;
    const char* Boundary = nullptr;
    const char* Type = nullptr;
    const char* HouseNumber = nullptr; // addr:housenumber

    /// Takes the value of one tag when the rules read its key.
    void Take(const char* key, const char* value);
};

/// Tagged as a building: `building` present and not "no".
bool IsBuilding(const TOsmTags& tags);

/// The polygon type of a town area that a `place` value and a `population` value give:
/// 0x01 for a city or for a population above 200000, 0x02 for a town, 0x03 for a village
/// or hamlet; 0 when the place is none of these (or absent).
uint32_t PlaceType(const char* place, const char* population);

/// The number a `population` value states: blanks anywhere, and "," "." "'" between two
/// digits (thousands separators), are left out; what is left must be a plain non-negative
/// integer. Empty for anything else, and for a number beyond 64 bits.
std::optional<uint64_t> PopulationValue(std::string_view text);

/// A relation whose rings are outlines: type "multipolygon".
bool IsMultipolygon(const TOsmTags& tags);

/// An administrative boundary relation: `boundary=administrative` on a relation of type
/// "boundary" or "multipolygon".
bool IsAdministrativeBoundary(const TOsmTags& tags);

/// The outline kind (rkBuilding, rkTownArea or rkNone) that the tags of a closed way
/// give at this city-area level. A building that is also a place is a building.
uint8_t WayOutlineKind(const TOsmTags& tags, int32_t cityAreaLevel);

/// The same for a relation, from its own tags: multipolygons can be buildings or town
/// areas, administrative boundaries town areas.
uint8_t RelationOutlineKind(const TOsmTags& tags, int32_t cityAreaLevel);

/// True for a relation whose kind its `label` node may still decide: an administrative
/// boundary that its own tags do not make a town area.
bool MayTakePlaceFromLabel(const TOsmTags& tags, int32_t cityAreaLevel);

/// The outline kind of such a boundary once its label node's tags are known: the node's
/// place, with the boundary's own population (PopulationValue of its tag) when it states
/// one, else the node's.
uint8_t LabelledBoundaryKind(std::optional<uint64_t> boundaryPopulation, const TOsmTags& labelTags,
                             int32_t cityAreaLevel);

} // namespace quarn
