// The rules that pick OpenStreetMap objects by their tags, and the id table the passes
// over a file look objects up in.
#include "compiler/osm/OsmIdTable.h"
#include "compiler/osm/OsmRules.h"
#include "store/MapFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

using namespace quarn;

namespace {

// The pairs go to Take one by one in the order they are listed, so a test can write an object's
// tags inline and pass the result straight to a rule.
TOsmTags Tags(std::initializer_list<std::pair<const char*, const char*>> tags) {
    TOsmTags taken;
    for (const auto& [key, value] : tags)
        taken.Take(key, value);
    return taken;
}

} // namespace

// A separator counts only between digits: "1,234,567" reads as 1234567, while ",5", "5," and
// "1,,2" give no value. The largest uint64_t still reads; one more gives no value instead of
// wrapping to 0.
TEST(OsmRules, PopulationIsAPlainIntegerOnceBlanksAndThousandsSeparatorsAreLeftOut) {
    const struct {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"200001", 200001},
        {"1 234 567", 1234567},
        {"1,234,567", 1234567},
        {"1.234.567", 1234567},
        {"1'234", 1234},
        {" 42 ", 42},
        {"0", 0},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"~5000", std::nullopt},
        {"-5", std::nullopt},
        {"5000 (2010)", std::nullopt},
        {",5", std::nullopt},
        {"5,", std::nullopt},
        {"1,,2", std::nullopt},
        {"12.5k", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
    };
    // Comparing the optionals themselves keeps a stated 0 apart from no value: "0" must give 0,
    // the empty text must give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(PopulationValue(c.text), c.value) << "'" << c.text << "'";
}

// A null pointer stands for an absent tag. The limit is strict: 200001 lifts a town to 0x01,
// 200000 leaves it at 0x02. A count lifts only a place that has a type already, so a suburb of
// 900000 stays 0, and an unreadable count such as "lots" changes nothing.
TEST(OsmRules, PlacesAndPopulationsGiveTheTownAreaTypes) {
    const struct {
        const char* place;
        const char* population;
        uint32_t type;
    } cases[] = {
        {"city", nullptr, 0x01},   {"town", nullptr, 0x02},   {"village", nullptr, 0x03},
        {"hamlet", nullptr, 0x03}, {"town", "200 001", 0x01}, {"hamlet", "250000", 0x01},
        {"town", "200000", 0x02},  {"town", "lots", 0x02},    {"suburb", "900000", 0},
        {nullptr, "900000", 0},    {"City", nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceType(c.place, c.population), c.type)
            << (c.place ? c.place : "-") << " " << (c.population ? c.population : "-");
}

// The second argument is the city level: 0 selects cities, 1 adds towns, 2 adds villages.
TEST(OsmRules, WaysAndRelationsByTheirTags) {
    EXPECT_EQ(WayOutlineKind(Tags({{"building", "yes"}}), 0), rkBuilding);
    EXPECT_EQ(WayOutlineKind(Tags({{"building", "no"}}), 0), rkNone);
    // Both tags would select the way here; the building tag wins over the place.
    EXPECT_EQ(WayOutlineKind(Tags({{"building", "yes"}, {"place", "city"}}), 0), rkBuilding);
    EXPECT_EQ(WayOutlineKind(Tags({{"place", "city"}}), 0), rkTownArea);
    EXPECT_EQ(WayOutlineKind(Tags({{"place", "town"}}), 0), rkNone);
    EXPECT_EQ(WayOutlineKind(Tags({{"place", "town"}}), 1), rkTownArea);
    EXPECT_EQ(WayOutlineKind(Tags({{"place", "village"}}), 1), rkNone);
    EXPECT_EQ(WayOutlineKind(Tags({{"place", "village"}}), 2), rkTownArea);
    EXPECT_EQ(WayOutlineKind(Tags({{"landuse", "residential"}}), 2), rkNone);

    // A relation needs a fitting type besides its tags: the same building tag under type "site"
    // selects nothing.
    const TOsmTags building = Tags({{"type", "multipolygon"}, {"building", "yes"}});
    EXPECT_EQ(RelationOutlineKind(building, 0), rkBuilding);
    EXPECT_EQ(RelationOutlineKind(Tags({{"type", "site"}, {"building", "yes"}}), 0), rkNone);
    EXPECT_EQ(RelationOutlineKind(Tags({{"type", "multipolygon"}, {"place", "city"}}), 0),
              rkTownArea);
    const TOsmTags boundary = Tags({{"type", "boundary"}, {"boundary", "administrative"}});
    // Without a place of its own the boundary is not selected even at the widest level, but it may
    // still ask its label node.
    EXPECT_EQ(RelationOutlineKind(boundary, 2), rkNone);
    EXPECT_TRUE(MayTakePlaceFromLabel(boundary, 2));
    EXPECT_FALSE(MayTakePlaceFromLabel(building, 2));
    // A boundary's own place decides, even where the city level does not select it.
    const TOsmTags town =
        Tags({{"type", "boundary"}, {"boundary", "administrative"}, {"place", "town"}});
    EXPECT_EQ(RelationOutlineKind(town, 0), rkNone);
    EXPECT_FALSE(MayTakePlaceFromLabel(town, 0));
    EXPECT_EQ(RelationOutlineKind(town, 1), rkTownArea);
}

// The first argument is the population the boundary itself states. When it is empty the node's
// count is used, and that count can change the type: a village of 300000 passes 200000, ranks as a
// city and is selected even at level 0.
TEST(OsmRules, ABoundaryTakesItsLabelNodesPlaceAndItsOwnPopulationFirst) {
    const std::optional<uint64_t> boundary;         // states no population
    const std::optional<uint64_t> counted = 300000; // states one
    const std::optional<uint64_t> small = 1000;
    const TOsmTags village = Tags({{"place", "village"}, {"population", "300000"}});
    const TOsmTags town = Tags({{"place", "town"}, {"population", "1000"}});
    EXPECT_EQ(LabelledBoundaryKind(boundary, village, 0), rkTownArea); // the node's count
    EXPECT_EQ(LabelledBoundaryKind(boundary, town, 0), rkNone);
    EXPECT_EQ(LabelledBoundaryKind(boundary, town, 1), rkTownArea);
    EXPECT_EQ(LabelledBoundaryKind(counted, town, 0), rkTownArea); // the boundary's count
    // The boundary's 1000 hides the node's 300000, so the place stays a village, which level 0
    // leaves out.
    EXPECT_EQ(LabelledBoundaryKind(small, village, 0), rkNone);    // the boundary's count first
    EXPECT_EQ(LabelledBoundaryKind(boundary, Tags({{"name", "X"}}), 2), rkNone);
}

// Entries are added unsorted, then Seal is called once before the first Find. An id may occur
// twice; its values must come back in the order they were added.
TEST(OsmIdTable, FindsEveryEntryInAnyOrderOfLookUps) {
    TOsmIdTable<int> table;
    const std::vector<std::pair<int64_t, int>> entries = {
        {13000000000, 1}, {-5, 2}, {7, 3}, {7, 4}, {0, 5}, {INT64_MAX, 6}, {INT64_MIN, 7}};
    for (const auto& [id, value] : entries)
        table.Add(id, value);
    table.Seal();
    // Find hands each match to a callback, so an id that is absent shows up as an empty vector.
    const auto find = [&table](int64_t id) {
        std::vector<int> found;
        table.Find(id, [&found](int value) { found.push_back(value); });
        return found;
    };
    // Ascending, as extracts come, then going back down, then the same id twice.
    EXPECT_EQ(find(INT64_MIN), std::vector<int>{7});
    EXPECT_EQ(find(-6), std::vector<int>{});
    EXPECT_EQ(find(7), (std::vector<int>{3, 4}));
    EXPECT_EQ(find(13000000000), std::vector<int>{1});
    EXPECT_EQ(find(-5), std::vector<int>{2});
    EXPECT_EQ(find(-5), std::vector<int>{2});
    EXPECT_EQ(find(0), std::vector<int>{5});
    EXPECT_EQ(find(INT64_MAX), std::vector<int>{6});
    // Absent, between 7 and 13000000000, and asked for right after the largest id, so the look-up
    // has to go back once more.
    EXPECT_EQ(find(8), std::vector<int>{});
}
