// OpenStreetMap data compiled: each selected object gives the bytes of the Polish-format
// section it stands for. Every fixture is a small OSM XML file and the map text that says
// the same; both are compiled and must agree byte for byte, bounds and counters included.
// Then the formats that carry the same data, and inputs that must fail cleanly.
#include "compiler/CompileFile.h"
#include "compiler/core/CodePage.h"
#include "compiler/osm/OsmSpill.h"
#include "store/Errors.h"
#include "store/MapFormat.h"

#include "ChildProcess.h"
#include "TestFiles.h"
#include "compiler/core/Errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <system_error>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quarn;
using quarn::test::TTempDir;

namespace {

// ---- Writing the fixtures ------------------------------------------------------------

// A location in 1e-7 degrees as OSM XML and map lines both write it: seven decimals.
std::string E7Text(int64_t e7) {
    const int64_t magnitude = e7 < 0 ? -e7 : e7;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", e7 < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 10000000),
                  static_cast<long long>(magnitude % 10000000));
    return text;
}

// The grid that most fixtures draw on: node 10 * row + column + 1 (rows 0 to 6, columns 0
// to 8) lies at 43.73 + row / 1000 degrees of latitude, 7.42 + column / 1000 of longitude.
// Neighbours are 460 map units apart, far beyond the thinning of house numbers.
constexpr int64_t GridLat = 437300000;
constexpr int64_t GridLon = 74200000;
constexpr int64_t GridStep = 10000;

int64_t LatOf(int id) {
    return GridLat + (id - 1) / 10 * GridStep;
}
int64_t LonOf(int id) {
    return GridLon + (id - 1) % 10 * GridStep;
}

std::string GridNodes() {
    std::string xml;
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 9; ++column) {
            const int id = 10 * row + column + 1;
            xml += "  <node id=\"" + std::to_string(id) + "\" lat=\"" + E7Text(LatOf(id)) +
                   "\" lon=\"" + E7Text(LonOf(id)) + "\"/>\n";
        }
    return xml;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
        const size_t end = std::min(text.find(' ', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// <way id="ID"> with the node references `refs` ("1 2 12 1") and the tag lines `tags`.
std::string Way(int64_t id, const std::string& refs, const std::string& tags) {
    std::string xml = "  <way id=\"" + std::to_string(id) + "\">\n";
    for (const std::string& ref : Words(refs))
        xml += "    <nd ref=\"" + ref + "\"/>\n";
    return xml + tags + "  </way>\n";
}

// <relation id="ID"> with the members `members` ("way 201 outer, node 5 label").
std::string Relation(int64_t id, const std::string& members, const std::string& tags) {
    std::string xml = "  <relation id=\"" + std::to_string(id) + "\">\n";
    const std::vector<std::string> words = Words(members);
    for (size_t i = 0; i + 3 <= words.size(); i += 3) {
        std::string role = words[i + 2];
        if (!role.empty() && role.back() == ',')
            role.pop_back();
        xml += "    <member type=\"" + words[i] + "\" ref=\"" + words[i + 1] + "\" role=\"" + role +
               "\"/>\n";
    }
    return xml + tags + "  </relation>\n";
}

std::string Tag(const std::string& key, const std::string& value) {
    return "    <tag k=\"" + key + "\" v=\"" + value + "\"/>\n";
}

std::string OsmXml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" "
           "generator=\"test\">\n" +
           body + "</osm>\n";
}

// The map text of a location: latitude first.
std::string Point(int64_t lat, int64_t lon) {
    return "(" + E7Text(lat) + "," + E7Text(lon) + ")";
}

// A [POLYGON] section of type `type` with one ring line per entry of `rings`, each a list
// of grid node ids.
std::string Polygon(const std::string& type, const std::vector<std::string>& rings) {
    std::string text = "[POLYGON]\nType=" + type + "\n";
    for (size_t r = 0; r < rings.size(); ++r) {
        text += "Data" + std::to_string(r) + "=";
        const std::vector<std::string> ids = Words(rings[r]);
        for (size_t i = 0; i < ids.size(); ++i)
            text += (i ? "," : "") + Point(LatOf(std::stoi(ids[i])), LonOf(std::stoi(ids[i])));
        text += "\n";
    }
    return text + "[END]\n";
}

// A house-number [POI] section with the label bytes `label` (in the code page).
std::string House(const std::string& label, int64_t lat, int64_t lon) {
    return "[POI]\nType=0x3300\nLabel=" + label + "\nData0=" + Point(lat, lon) + "\n[END]\n";
}

// ---- Compiling them ------------------------------------------------------------------

struct TCompiled {
    std::vector<uint8_t> bytes; // the whole buffer: bounds, then records
    TCompileStats stats;
    std::vector<std::string> passedOver;
    std::vector<std::string> reported;
};

// A memory budget so small that every table of the OpenStreetMap reader goes to disk, in
// runs of a few entries each.
constexpr uint64_t TinyBudget = 1;

// Compiles the file `path` as the front ends do, through CompileSourceFile, within the
// memory budget `maxMemory` (0: the default).
TCompiled CompileFile(const std::string& path, int32_t cityLevel = 0, int codePage = 1252,
                      uint64_t maxMemory = 0) {
    TFileCompileState state;
    state.CodePage = TCodePage::FromNumber(codePage, "C");
    TMemoryStream buffer;
    TCompiled out;
    const bool completed =
        CompileSourceFile(path, buffer, state,
                          {.CityAreaLevel = cityLevel,
                           .ReportLine = [&](std::string_view t) { out.reported.emplace_back(t); },
                           .MaxMemory = maxMemory});
    EXPECT_TRUE(completed) << path;
    out.bytes.assign(buffer.Bytes().begin(), buffer.Bytes().end());
    out.stats = state.Stats;
    out.passedOver = state.PassedOverLines;
    return out;
}

TCompiled CompileText(const TTempDir& dir, const std::string& name, const std::string& content,
                      int32_t cityLevel = 0, int codePage = 1252, uint64_t maxMemory = 0) {
    const std::string path = dir.File(name);
    test::WriteFile(path, content);
    return CompileFile(path, cityLevel, codePage, maxMemory);
}

std::string StatsText(const TCompileStats& s) {
    return std::to_string(s.TownAreas) + " town areas, " + std::to_string(s.Buildings) +
           " buildings, " + std::to_string(s.Numbered) + " numbered, " + std::to_string(s.Records) +
           " records";
}

// What both compiles of a fixture must agree on.
void ExpectSame(const TCompiled& osm, const TCompiled& mp) {
    EXPECT_EQ(osm.bytes, mp.bytes);
    EXPECT_EQ(StatsText(osm.stats), StatsText(mp.stats));
    EXPECT_EQ(osm.reported, mp.reported);
}

struct TFixture {
    const char* what;
    std::string osm;                     // the body of the OSM XML file
    std::string mp;                      // the map text of the same objects
    TCompileStats stats;                 // what both count
    std::vector<std::string> passedOver; // the OSM file's lines after "Found out"
    int32_t cityLevel = 0;
    int codePage = 1252;
};

std::string Building() {
    return Tag("building", "yes");
}

std::vector<TFixture> Fixtures() {
    std::vector<TFixture> f;
    const std::string grid = GridNodes();

    // Buildings drawn as ways.
    f.push_back({"closed building way",
                 grid + Way(100, "1 2 12 11 1", Building()),
                 Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});
    f.push_back({"unclosed building way gets its first node again",
                 grid + Way(100, "1 2 12 11", Building()),
                 Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});
    f.push_back({"nodes missing from the file are left out",
                 grid + Way(100, "1 900 2 12 901 11 1", Building()),
                 Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});
    f.push_back({"missing first node: the first present node closes the ring",
                 grid + Way(100, "900 1 2 12 11 900", Building()),
                 Polygon("0x13", {"1 2 12 11"}),
                 {0, 1, 0, 1},
                 {}});
    f.push_back({"a node listed twice in a row stays twice",
                 grid + Way(100, "1 2 2 12 11 1", Building()),
                 Polygon("0x13", {"1 2 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});
    // The passed-over ways lie inside the bounds of the kept building, so the figure
    // does not hang on whether their nodes widen the bounds.
    f.push_back({"ways of 2 distinct nodes are passed over and named",
                 grid + Way(100, "1 3 23 21 1", Building()) + Way(101, "2 12", Building()) +
                     Way(102, "2 12 2", Building()) + Way(103, "12 900 13 901", Building()) +
                     Way(104, "2 12", Tag("highway", "residential")),
                 Polygon("0x13", {"1 3 23 21 1"}),
                 {0, 1, 0, 1},
                 {"Passed over: 3 ways with fewer than 3 nodes in the file (101, 102, 103)"}});
    f.push_back({"at most three ids are named",
                 grid + Way(100, "1 4 24 21 1", Building()) + Way(101, "", Building()) +
                     Way(102, "12 13", Building()) + Way(103, "13", Building()) +
                     Way(104, "12", Building()),
                 Polygon("0x13", {"1 4 24 21 1"}),
                 {0, 1, 0, 1},
                 {"Passed over: 4 ways with fewer than 3 nodes in the file (101, 102, 103)"}});
    f.push_back({"building=no and other tags give nothing",
                 grid + Way(100, "1 2 12 11 1", Tag("building", "no")) +
                     Way(101, "1 2 12 11 1", Tag("landuse", "residential")) +
                     Way(102, "1 2 12 11 1", Tag("highway", "residential")),
                 "",
                 {0, 0, 0, 0},
                 {}});
    f.push_back({"any building value but no",
                 grid + Way(100, "1 2 12 11 1", Tag("building", "house")),
                 Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});

    // Multipolygons: libosmium joins the outer ways, orders the rings and turns them (the
    // rings below are what it gives), and each outer ring with its holes is one section.
    const std::string twoOuters = Way(201, "1 4 34", "") + Way(202, "34 31 1", "") +
                                  Way(203, "12 13 23 22 12", "") + Way(204, "6 9 39 36 6", "") +
                                  Way(205, "17 18 28 27 17", "");
    const std::string twoOutersMembers =
        "way 204 outer, way 203 inner, way 201 outer, way 205 inner, way 202 outer";
    f.push_back({"multipolygon of two outer rings with a hole each",
                 grid + twoOuters +
                     Relation(300, twoOutersMembers, Tag("type", "multipolygon") + Building()),
                 Polygon("0x13", {"1 4 34 31 1", "12 22 23 13 12"}) +
                     Polygon("0x13", {"6 9 39 36 6", "17 27 28 18 17"}),
                 {0, 2, 0, 2},
                 {}});
    f.push_back(
        {"unassemblable relations are passed over and named",
         grid + Way(100, "1 4 24 21 1", Building()) + Way(206, "2 3 14", "") +
             Relation(301, "way 206 outer", Tag("type", "multipolygon") + Building()) +
             Relation(302, "way 999 outer", Tag("type", "multipolygon") + Building()) +
             Relation(303, "node 1 outer", Tag("type", "multipolygon") + Building()) +
             Relation(304, "", Tag("type", "multipolygon") + Building()) +
             Relation(305, "way 206 outer", Tag("type", "multipolygon") + Tag("place", "city")),
         // the building way holds the relations' nodes within its bounds
         Polygon("0x13", {"1 4 24 21 1"}),
         {0, 1, 0, 1},
         {"Passed over: 5 relations that could not be assembled (301, 302, 303)"}});
    f.push_back({"tags only on the outer way: the way is the building",
                 grid + Way(201, "1 2 12 11 1", Building()) + Way(203, "13 14 24 23 13", "") +
                     Relation(300, "way 201 outer, way 203 inner", Tag("type", "multipolygon")),
                 Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 1, 0, 1},
                 {}});
    f.push_back({"a building as a way and as a relation gives both",
                 grid + Way(201, "1 2 12 11 1", Building()) +
                     Relation(300, "way 201 outer", Tag("type", "multipolygon") + Building()),
                 Polygon("0x13", {"1 2 12 11 1"}) + Polygon("0x13", {"1 2 12 11 1"}),
                 {0, 2, 0, 2},
                 {}});

    // Town areas: each place value at each city level, on ways and on relations.
    for (const int32_t level : {0, 1, 2}) {
        f.push_back({"place values on ways",
                     grid + Way(100, "1 2 12 11 1", Tag("place", "city")) +
                         Way(101, "3 4 14 13 3", Tag("place", "town")) +
                         Way(102, "5 6 16 15 5", Tag("place", "village")) +
                         Way(103, "7 8 18 17 7", Tag("place", "hamlet")) +
                         Way(104, "21 22 32 31 21", Tag("place", "suburb")) +
                         Way(105, "23 24 34 33 23", Tag("place", "city") + Building()),
                     Polygon("0x01", {"1 2 12 11 1"}) + Polygon("0x02", {"3 4 14 13 3"}) +
                         Polygon("0x03", {"5 6 16 15 5"}) + Polygon("0x03", {"7 8 18 17 7"}) +
                         Polygon("0x13", {"23 24 34 33 23"}),
                     {level == 0   ? 1
                      : level == 1 ? 2
                                   : 4,
                      1, 0,
                      level == 0   ? 2
                      : level == 1 ? 3
                                   : 5},
                     {},
                     level});
        f.push_back(
            {"population forms",
             grid + Way(100, "1 2 12 11 1", Tag("place", "hamlet") + Tag("population", "200001")) +
                 Way(101, "3 4 14 13 3", Tag("place", "town") + Tag("population", "200000")) +
                 Way(102, "5 6 16 15 5", Tag("place", "village") + Tag("population", "1 234 567")) +
                 Way(103, "7 8 18 17 7", Tag("place", "town") + Tag("population", "2,500,000")) +
                 Way(104, "21 22 32 31 21", Tag("place", "town") + Tag("population", "1.000.000")) +
                 Way(105, "23 24 34 33 23", Tag("place", "town") + Tag("population", "1'000'000")) +
                 Way(106, "25 26 36 35 25",
                     Tag("place", "town") + Tag("population", "about 300000")) +
                 Way(107, "27 28 38 37 27",
                     Tag("place", "town") + Tag("population", "300000;400000")) +
                 Way(108, "41 42 52 51 41", Tag("place", "town") + Tag("population", "-300000")) +
                 Way(109, "43 44 54 53 43", Tag("place", "town") + Tag("population", "")) +
                 Way(110, "45 46 56 55 45", Tag("population", "900000")),
             Polygon("0x01", {"1 2 12 11 1"}) + Polygon("0x02", {"3 4 14 13 3"}) +
                 Polygon("0x01", {"5 6 16 15 5"}) + Polygon("0x01", {"7 8 18 17 7"}) +
                 Polygon("0x01", {"21 22 32 31 21"}) + Polygon("0x01", {"23 24 34 33 23"}) +
                 Polygon("0x02", {"25 26 36 35 25"}) + Polygon("0x02", {"27 28 38 37 27"}) +
                 Polygon("0x02", {"41 42 52 51 41"}) + Polygon("0x02", {"43 44 54 53 43"}),
             {level == 0 ? 5 : 10, 0, 0, level == 0 ? 5 : 10},
             {},
             level});
        f.push_back(
            {"place on multipolygons and boundaries",
             grid + Way(201, "1 4 34 31 1", "") + Way(202, "6 9 39 36 6", "") +
                 Way(203, "41 42 52 51 41", "") + Way(204, "43 44 54 53 43", "") +
                 Way(205, "45 46 56 55 45", "") + Way(206, "47 48 58 57 47", "") +
                 Way(207, "61 63 53 61", "") +
                 Relation(300, "way 201 outer",
                          Tag("type", "multipolygon") + Tag("place", "town")) +
                 // the place of the label node, the population of the relation
                 Relation(301, "way 202 outer, node 17 label",
                          Tag("type", "boundary") + Tag("boundary", "administrative") +
                              Tag("population", "250,000")) +
                 // the relation's population is no number: the node's counts
                 Relation(302, "node 42 label, way 203 outer",
                          Tag("type", "boundary") + Tag("boundary", "administrative") +
                              Tag("population", "many")) +
                 Relation(303, "way 204 outer",
                          Tag("type", "multipolygon") + Tag("boundary", "administrative") +
                              Tag("place", "village")) +
                 // a label node without a place, and a boundary of another kind
                 Relation(304, "way 205 outer, node 45 label",
                          Tag("type", "boundary") + Tag("boundary", "administrative")) +
                 Relation(305, "way 206 outer",
                          Tag("type", "boundary") + Tag("boundary", "maritime") +
                              Tag("place", "town")) +
                 Relation(306, "way 207 outer", Tag("type", "multipolygon") + Tag("place", "city")),
             Polygon("0x02", {"1 4 34 31 1"}) + Polygon("0x01", {"6 9 39 36 6"}) +
                 Polygon("0x01", {"41 42 52 51 41"}) + Polygon("0x03", {"43 44 54 53 43"}) +
                 Polygon("0x01", {"61 53 63 61"}),
             {level == 0   ? 3
              : level == 1 ? 4
                           : 5,
              0, 0,
              level == 0   ? 3
              : level == 1 ? 4
                           : 5},
             {},
             level});
    }
    // A boundary's own place decides, even where the city level drops it: its label node's
    // place counts only for a boundary without one.
    for (const int32_t level : {0, 2})
        f.push_back({"a boundary's own place over its label node's",
                     grid + "  <node id=\"2001\" lat=\"43.7400000\" lon=\"7.4400000\">\n" +
                         Tag("place", "city") + "  </node>\n" + Way(201, "1 2 12 11 1", "") +
                         Relation(300, "way 201 outer, node 2001 label",
                                  Tag("type", "boundary") + Tag("boundary", "administrative") +
                                      Tag("place", "village")),
                     level == 2 ? Polygon("0x03", {"1 2 12 11 1"}) : "",
                     {level == 2 ? 1 : 0, 0, 0, level == 2 ? 1 : 0},
                     {},
                     level});
    // The label nodes of the boundaries above carry their place and population. They are
    // grid nodes there; here they replace them.
    for (TFixture& fixture : f) {
        if (std::string(fixture.what) != "place on multipolygons and boundaries")
            continue;
        const auto replace = [&](int id, const std::string& tags) {
            const std::string plain = "  <node id=\"" + std::to_string(id) + "\" lat=\"" +
                                      E7Text(LatOf(id)) + "\" lon=\"" + E7Text(LonOf(id)) + "\"";
            const size_t at = fixture.osm.find(plain + "/>");
            fixture.osm.replace(at, plain.size() + 3, plain + ">\n" + tags + "  </node>");
        };
        replace(17, Tag("place", "village") + Tag("population", "5"));
        replace(42, Tag("place", "village") + Tag("population", "300 000"));
        replace(45, Tag("name", "Nowhere"));
    }

    // House numbers: a node's own location, the mean of a way's nodes (the closing node
    // once, rounded half away from zero), the mean of a relation's first outer ring.
    const std::string addressNodes =
        "  <node id=\"1001\" lat=\"43.7401234\" lon=\"7.4301234\">\n" +
        Tag("addr:housenumber", "12a") + "  </node>\n" +
        "  <node id=\"1002\" lat=\"-0.0000001\" lon=\"-179.9999999\">\n" +
        Tag("addr:housenumber", "3") + Tag("addr:street", "Rue") + "  </node>\n";
    f.push_back({"house numbers of a node, a way and a relation",
                 grid + addressNodes + Way(100, "1 2 12 11 1", Tag("addr:housenumber", "7")) +
                     Way(101, "3 4 13", Tag("addr:housenumber", "8")) +
                     Way(201, "5 7 27 25 5", "") +
                     Relation(300, "way 201 outer",
                              Tag("type", "multipolygon") + Tag("addr:housenumber", "9")),
                 House("12a", 437401234, 74301234) + House("3", -1, -1799999999) +
                     House("7", GridLat + 5000, GridLon + 5000) +
                     // (0 + 0 + 1) / 3 and (2 + 3 + 2) / 3 of a step
                     House("8", GridLat + 3333, GridLon + 23333) +
                     House("9", GridLat + 10000, GridLon + 50000),
                 {0, 0, 5, 5},
                 {}});
    f.push_back(
        {"a building with an address: its outline, then its number",
         grid + Way(100, "1 2 12 11 1", Building() + Tag("addr:housenumber", "1")) +
             Way(201, "5 7 27 25 5", "") + Way(202, "13 14 24 23 13", "") +
             Relation(300, "way 201 outer, way 202 outer",
                      Tag("type", "multipolygon") + Building() + Tag("addr:housenumber", "2")),
         Polygon("0x13", {"1 2 12 11 1"}) + House("1", GridLat + 5000, GridLon + 5000) +
             Polygon("0x13", {"13 14 24 23 13"}) + Polygon("0x13", {"5 7 27 25 5"}) +
             // the mean of the first outer ring that libosmium gives
             House("2", GridLat + 15000, GridLon + 25000),
         {0, 3, 2, 5},
         {}});
    f.push_back({"a short way with an address keeps its number and loses its outline",
                 grid + Way(100, "1 3 23 21 1", Building()) +
                     Way(101, "2 900 12", Building() + Tag("addr:housenumber", "5")) +
                     Way(102, "12 900", Tag("addr:housenumber", "6")) +
                     Way(103, "900 901", Tag("addr:housenumber", "7")),
                 Polygon("0x13", {"1 3 23 21 1"}) + House("5", GridLat + 5000, GridLon + 10000) +
                     House("6", GridLat + 10000, GridLon + 10000),
                 {0, 1, 2, 3},
                 {"Passed over: 2 ways with fewer than 3 nodes in the file (101, 103)"}});
    f.push_back(
        {"nodes, then ways, then relations, each in the file's order",
         grid + "  <node id=\"2000\" lat=\"43.7500000\" lon=\"7.4400000\">\n" +
             Tag("addr:housenumber", "1") + "  </node>\n" +
             "  <node id=\"1999\" lat=\"43.7600000\" lon=\"7.4400000\">\n" +
             Tag("addr:housenumber", "2") + "  </node>\n" +
             Way(110, "1 2 12 11 1", Building() + Tag("addr:housenumber", "3")) +
             Way(105, "3 4 14 13 3", Tag("place", "city")) + Way(201, "5 6 16 15 5", "") +
             Way(202, "7 8 18 17 7", "") +
             // The member of the first relation comes last: the relations still count
             // in the file's order, not in the order their members complete them.
             Relation(310, "way 202 outer",
                      Tag("type", "multipolygon") + Building() + Tag("addr:housenumber", "4")) +
             Relation(305, "way 201 outer",
                      Tag("type", "multipolygon") + Tag("addr:housenumber", "5")),
         House("1", 437500000, 74400000) + House("2", 437600000, 74400000) +
             Polygon("0x13", {"1 2 12 11 1"}) + House("3", GridLat + 5000, GridLon + 5000) +
             Polygon("0x01", {"3 4 14 13 3"}) + Polygon("0x13", {"7 8 18 17 7"}) +
             House("4", GridLat + 5000, GridLon + 65000) +
             House("5", GridLat + 5000, GridLon + 45000),
         {1, 2, 5, 8},
         {}});

    // Labels: XML entities, upper case, the code page, and what cannot be written in it.
    const auto labelNode = [](int id, const std::string& label) {
        return "  <node id=\"" + std::to_string(id) + "\" lat=\"" +
               E7Text(GridLat + int64_t(id) * GridStep) + "\" lon=\"7.4200000\">\n" +
               Tag("addr:housenumber", label) + "  </node>\n";
    };
    const std::string labels = labelNode(1, "1&amp;2") + labelNode(2, "12ä") +
                               labelNode(3, "１２") + labelNode(4, "12ő") +
                               labelNode(5, "123456789") + labelNode(6, "7 b") + labelNode(7, "€5");
    const auto house = [](int id, const std::string& label) {
        return House(label, GridLat + int64_t(id) * GridStep, GridLon);
    };
    f.push_back({"labels in code page 1252",
                 labels,
                 house(1, "1&2") + house(2, "12\xE4") + house(3, "??") + house(4, "12o") +
                     house(5, "123456789") + house(6, "7 b") +
                     house(7, "\x80"
                              "5"),
                 {0, 0, 6, 6},
                 {},
                 0,
                 1252});
    f.push_back({"labels in code page 1250",
                 labels,
                 house(1, "1&2") + house(2, "12\xE4") + house(3, "??") + house(4, "12\xF5") +
                     house(5, "123456789") + house(6, "7 b") +
                     house(7, "\x80"
                              "5"),
                 {0, 0, 6, 6},
                 {},
                 0,
                 1250});

    // Ids that real files carry: negative ones of editors, sparse ones beyond 32 bits.
    f.push_back(
        {"negative and huge ids",
         "  <node id=\"-1\" lat=\"43.7300000\" lon=\"7.4200000\"/>\n"
         "  <node id=\"-2\" lat=\"43.7300000\" lon=\"7.4210000\"/>\n"
         "  <node id=\"13000000001\" lat=\"43.7310000\" lon=\"7.4210000\"/>\n"
         "  <node id=\"13000000002\" lat=\"43.7310000\" lon=\"7.4200000\">\n" +
             Tag("addr:housenumber", "4") + "  </node>\n" +
             Way(-5, "-1 -2 13000000001 13000000002", Building()) +
             Way(-6, "-1 13000000001", Building()) +
             Way(13000000005, "13000000002 -1 -2 13000000001 13000000002", Building()) +
             Relation(-7, "way 13000000005 outer", Tag("type", "multipolygon") + Building()),
         House("4", GridLat + 10000, GridLon) + Polygon("0x13", {"1 2 12 11 1"}) +
             Polygon("0x13", {"11 1 2 12 11"}) +
             // libosmium's ring of the relation
             Polygon("0x13", {"1 2 12 11 1"}),
         {0, 3, 1, 4},
         {"Passed over: 1 ways with fewer than 3 nodes in the file (-6)"}});
    // Ways that list a node more than once, and a way closed by another node at the place
    // of its first: the ring keeps what the way lists; the mean counts the last node once
    // when it stands where the first does.
    f.push_back({"nodes listed more than once",
                 grid + "  <node id=\"9021\" lat=\"" + E7Text(LatOf(21)) + "\" lon=\"" +
                     E7Text(LonOf(21)) + "\"/>\n" +
                     Way(100, "1 2 12 2 11 1", Building() + Tag("addr:housenumber", "4")) +
                     Way(101, "3 3 3 4 14", Building()) + Way(102, "3 4 3 4", Building()) +
                     Way(103, "21 22 32 9021", Building() + Tag("addr:housenumber", "5")),
                 Polygon("0x13", {"1 2 12 2 11 1"}) + House("4", GridLat + 4000, GridLon + 6000) +
                     Polygon("0x13", {"3 3 3 4 14 3"}) + Polygon("0x13", {"21 22 32 21 21"}) +
                     House("5", GridLat + 23333, GridLon + 6667),
                 {0, 3, 2, 5},
                 {"Passed over: 1 ways with fewer than 3 nodes in the file (102)"}});
    // House numbers a few map units apart: the thinning takes OpenStreetMap points as it
    // takes the points of a map file.
    std::string closeNodes, closeHouses;
    for (int i = 0; i < 12; ++i) {
        const int64_t lat = GridLat + i * 200, lon = GridLon + i * 300 % 1200;
        closeNodes += "  <node id=\"" + std::to_string(5000 + i) + "\" lat=\"" + E7Text(lat) +
                      "\" lon=\"" + E7Text(lon) + "\">\n" +
                      Tag("addr:housenumber", std::to_string(i % 3)) + "  </node>\n";
        closeHouses += House(std::to_string(i % 3), lat, lon);
    }
    f.push_back(
        {"house numbers close together are thinned", closeNodes, closeHouses, {0, 0, 6, 6}, {}});
    f.push_back(
        {"relations in relations and in themselves",
         grid + Way(201, "1 2 12 11 1", "") +
             Relation(300, "relation 300 outer, relation 301 outer",
                      Tag("type", "multipolygon") + Building()) +
             Relation(301, "relation 300 outer, way 201 outer, relation 301 inner",
                      Tag("type", "multipolygon") + Building() + Tag("addr:housenumber", "1")),
         Polygon("0x13", {"1 2 12 11 1"}) + House("1", GridLat + 5000, GridLon + 5000),
         {0, 1, 1, 2},
         {"Passed over: 1 relations that could not be assembled (300)"}});
    // Objects listed twice: a way or relation is compiled as its first copy, a node takes
    // its later location; each copy is counted. Next to each other, as in a sorted file.
    const std::string square = "  <node id=\"1\" lat=\"43.7300000\" lon=\"7.4200000\"/>\n"
                               "  <node id=\"2\" lat=\"43.7300000\" lon=\"7.4210000\"/>\n"
                               "  <node id=\"11\" lat=\"43.7310000\" lon=\"7.4200000\"/>\n"
                               "  <node id=\"12\" lat=\"43.7310000\" lon=\"7.4210000\"/>\n";
    f.push_back(
        {"objects listed twice next to each other",
         square + "  <node id=\"12\" lat=\"43.7310000\" lon=\"7.4220000\"/>\n" +
             Way(100, "1 2 12 11 1", Building()) + Way(100, "1 2 11 1", Tag("place", "city")) +
             Way(201, "1 2 12 11 1", "") +
             Relation(300, "way 201 outer", Tag("type", "multipolygon") + Building()) +
             Relation(300, "way 201 outer", Tag("type", "multipolygon") + Tag("place", "city")),
         Polygon("0x13", {"1 2 13 11 1"}) + Polygon("0x13", {"1 2 13 11 1"}),
         {0, 2, 0, 2},
         {"Passed over: 3 objects listed twice (300, 100, 12)"}});
    // Apart, in a file not sorted by id: the copies of kept ways and relations are found.
    f.push_back({"objects listed twice apart in an unsorted file",
                 grid + Way(-5, "1 2 12 11 1", Building()) + Way(7, "3 4 14 13 3", Building()) +
                     Way(-5, "1 2 11 1", Building()) +
                     Relation(-3, "way 7 outer", Tag("type", "multipolygon") + Building()) +
                     Relation(-9, "way 7 outer", Tag("type", "multipolygon") + Building()) +
                     Relation(-3, "way 7 outer", Tag("type", "multipolygon") + Building()),
                 Polygon("0x13", {"1 2 12 11 1"}) + Polygon("0x13", {"3 4 14 13 3"}) +
                     Polygon("0x13", {"3 4 14 13 3"}) + Polygon("0x13", {"3 4 14 13 3"}),
                 {0, 4, 0, 4},
                 {"Passed over: 2 objects listed twice (-3, -5)"}});
    return f;
}

} // namespace

// Each fixture's map text compiles to what the fixture expects: the half of each oracle
// that does not wait for the OpenStreetMap reader.
TEST(OsmCompileOracle, MapTextCompilesToTheExpectedCounts) {
    TTempDir dir;
    for (const TFixture& fixture : Fixtures()) {
        SCOPED_TRACE(std::string(fixture.what) + " at city level " +
                     std::to_string(fixture.cityLevel));
        const TCompiled mp =
            CompileText(dir, "same.mp", fixture.mp, fixture.cityLevel, fixture.codePage);
        EXPECT_EQ(StatsText(mp.stats), StatsText(fixture.stats));
        EXPECT_TRUE(mp.reported.empty());
        EXPECT_TRUE(mp.passedOver.empty());
    }
}

TEST(OsmCompile, EachFixtureCompilesAsItsMapText) {
    TTempDir dir;
    for (const TFixture& fixture : Fixtures()) {
        SCOPED_TRACE(std::string(fixture.what) + " at city level " +
                     std::to_string(fixture.cityLevel));
        const TCompiled mp =
            CompileText(dir, "same.mp", fixture.mp, fixture.cityLevel, fixture.codePage);
        TCompiled osm;
        try {
            osm = CompileText(dir, "data.osm", OsmXml(fixture.osm), fixture.cityLevel,
                              fixture.codePage);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ExpectSame(osm, mp);
        EXPECT_EQ(osm.passedOver, fixture.passedOver);
    }
}

// Within a memory budget that sends every table of the reader to disk, each fixture
// compiles to the bytes and the report it compiles to in memory.
TEST(OsmCompile, EveryTableOnDiskGivesTheSameBytes) {
    TTempDir dir;
    for (const TFixture& fixture : Fixtures()) {
        SCOPED_TRACE(std::string(fixture.what) + " at city level " +
                     std::to_string(fixture.cityLevel));
        const std::string path = dir.File("data.osm");
        test::WriteFile(path, OsmXml(fixture.osm));
        TCompiled inMemory, onDisk;
        try {
            inMemory = CompileFile(path, fixture.cityLevel, fixture.codePage);
            onDisk = CompileFile(path, fixture.cityLevel, fixture.codePage, TinyBudget);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ExpectSame(onDisk, inMemory);
        EXPECT_EQ(onDisk.passedOver, inMemory.passedOver);
    }
}

namespace {

// Buildings on every cell of a grid of 11 by 11 nodes, the nodes of every third row with
// negative ids, all nodes in `shuffled` order or sorted by id; a building's id grows with
// its cell, so the ways are sorted either way.
std::string ShuffledNodesFixture(bool shuffled) {
    const auto nodeId = [](int row, int column) {
        const int id = row * 11 + column + 1;
        return row % 3 == 0 ? -id : id;
    };
    std::vector<std::pair<int, std::string>> nodes;
    for (int row = 0; row < 11; ++row)
        for (int column = 0; column < 11; ++column)
            nodes.emplace_back(nodeId(row, column),
                               "  <node id=\"" + std::to_string(nodeId(row, column)) + "\" lat=\"" +
                                   E7Text(GridLat + row * GridStep) + "\" lon=\"" +
                                   E7Text(GridLon + column * GridStep) + "\"/>\n");
    std::sort(nodes.begin(), nodes.end());
    if (shuffled)
        std::shuffle(nodes.begin(), nodes.end(), std::mt19937(7));
    std::string body;
    for (const auto& node : nodes)
        body += node.second;
    for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column) {
            const auto id = [&](int r, int c) {
                return std::to_string(nodeId(row + r, column + c));
            };
            body +=
                Way(1000 + row * 10 + column,
                    id(0, 0) + " " + id(0, 1) + " " + id(1, 1) + " " + id(1, 0) + " " + id(0, 0),
                    Building() + (column % 4 == 0 ? Tag("addr:housenumber", "1") : ""));
        }
    return OsmXml(body);
}

} // namespace

// Nodes in no order, negative ids among them, compile as the same nodes sorted do: in
// memory, and from runs on disk that every lookup searches again.
TEST(OsmCompile, UnsortedNodesGiveTheBytesOfSortedOnes) {
    TTempDir dir;
    const std::string sorted = dir.File("sorted.osm"), shuffled = dir.File("shuffled.osm");
    test::WriteFile(sorted, ShuffledNodesFixture(false));
    test::WriteFile(shuffled, ShuffledNodesFixture(true));
    const uint64_t writtenBefore = TSpillFile::BytesWritten();
    const TCompiled expected = CompileFile(sorted);
    EXPECT_EQ(TSpillFile::BytesWritten(), writtenBefore) << "the default budget spilled";
    EXPECT_EQ(StatsText(expected.stats), "0 town areas, 100 buildings, 30 numbered, 130 records");
    EXPECT_TRUE(expected.passedOver.empty());
    for (const uint64_t budget : {uint64_t(0), TinyBudget}) {
        SCOPED_TRACE("budget " + std::to_string(budget));
        for (const std::string& path : {sorted, shuffled}) {
            SCOPED_TRACE(path);
            const TCompiled compiled = CompileFile(path, 0, 1252, budget);
            ExpectSame(compiled, expected);
            EXPECT_TRUE(compiled.passedOver.empty());
        }
    }
    EXPECT_GT(TSpillFile::BytesWritten(), writtenBefore) << "the tiny budget did not spill";
}

// A disk that fills while the tables are on it fails the compile with the system's error,
// naming the reader's temporary file.
TEST(OsmCompile, AFullDiskFailsNamingTheTemporaryFile) {
    TTempDir dir;
    const std::string path = dir.File("shuffled.osm");
    test::WriteFile(path, ShuffledNodesFixture(true));
    const std::string answer = test::RunWithFileSizeLimit(256, [&]() -> std::string {
        TFileCompileState state;
        TMemoryStream buffer;
        try {
            CompileSourceFile(path, buffer, state, {.MaxMemory = TinyBudget});
        } catch (const std::system_error& e) {
            const std::string expected =
                "cannot write a temporary file of the OpenStreetMap reader: File too large";
            return e.what() == expected ? "" : e.what();
        }
        return "compiled";
    });
    EXPECT_EQ(answer, "");
}

namespace {

bool HaveOsmium() {
    std::string out;
    return test::RunCommand("command -v osmium", out) == 0;
}

// Converts `from` into `to` with osmium, in `format` or else the format of the name.
void OsmiumCat(const std::string& from, const std::string& to, const std::string& format = "") {
    std::string out;
    ASSERT_EQ(test::RunCommand("osmium cat --no-progress --overwrite '" + from + "' -o '" + to +
                                   "'" + (format.empty() ? "" : " -f " + format) + " 2>&1",
                               out),
              0)
        << out;
}

// Every object kind and every geometry case in one file.
std::string MixedFixture() {
    std::string body = GridNodes();
    body += "  <node id=\"1001\" lat=\"43.7401234\" lon=\"7.4301234\">\n" +
            Tag("addr:housenumber", "12ä") + "  </node>\n";
    body += Way(100, "1 2 12 11", Building() + Tag("addr:housenumber", "7")) +
            Way(101, "41 900 42 52 51", Tag("place", "town") + Tag("population", "300 000")) +
            Way(102, "3 13", Building()) + Way(201, "1 4 34", "") + Way(202, "34 31 1", "") +
            Way(203, "12 13 23 22 12", "") + Way(204, "6 9 39 36 6", "") +
            Way(205, "17 18 28 27 17", "") + Way(206, "2 3 14", "");
    body +=
        Relation(300, "way 204 outer, way 203 inner, way 201 outer, way 205 inner, way 202 outer",
                 Tag("type", "multipolygon") + Building() + Tag("addr:housenumber", "3")) +
        Relation(301, "way 206 outer", Tag("type", "multipolygon") + Building());
    return OsmXml(body);
}

} // namespace

// The same data as XML, compressed XML, OPL and PBF compiles to the same bytes, and so
// does its map text.
TEST(OsmCompile, EveryFormatGivesTheSameBytes) {
    if (!HaveOsmium())
        GTEST_SKIP() << "osmium (osmium-tool) is not installed";
    TTempDir dir;
    const std::string xml = dir.File("mixed.osm");
    test::WriteFile(xml, MixedFixture());
    const TCompiled mp = CompileText(
        dir, "mixed.mp",
        House("12\xE4", 437401234, 74301234) + Polygon("0x13", {"1 2 12 11 1"}) +
            House("7", GridLat + 5000, GridLon + 5000) + Polygon("0x01", {"41 42 52 51 41"}) +
            Polygon("0x13", {"1 4 34 31 1", "12 22 23 13 12"}) +
            Polygon("0x13", {"6 9 39 36 6", "17 27 28 18 17"}) +
            House("3", GridLat + 15000, GridLon + 15000),
        1);
    EXPECT_EQ(StatsText(mp.stats), "1 town areas, 3 buildings, 3 numbered, 7 records");

    TCompiled fromXml;
    ASSERT_NO_THROW(fromXml = CompileFile(xml, 1));
    ExpectSame(fromXml, mp);
    EXPECT_EQ(
        fromXml.passedOver,
        (std::vector<std::string>{"Passed over: 1 ways with fewer than 3 nodes in the file (102)",
                                  "Passed over: 1 relations that could not be assembled (301)"}));
    // (PBF blocks compressed with LZ4 as well as with zlib.)
    const std::map<std::string, std::string> formats = {{"MIXED.PBF", "pbf"},
                                                        {"lz4.osm.pbf", "pbf,pbf_compression=lz4"}};
    for (const char* name : {"mixed.osm.gz", "mixed.osm.bz2", "mixed.opl", "mixed.osm.pbf",
                             "MIXED.PBF", "lz4.osm.pbf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        OsmiumCat(xml, path, formats.contains(name) ? formats.at(name) : "");
        TCompiled other;
        ASSERT_NO_THROW(other = CompileFile(path, 1));
        ExpectSame(other, fromXml);
        EXPECT_EQ(other.passedOver, fromXml.passedOver);
    }
}

namespace {

// What a failed compile says, or empty when it compiled. Data that cannot be read is a
// TMapFileError; any other exception is shown as such, to fail the test.
std::string FailureOf(const std::string& path) {
    TFileCompileState state;
    TMemoryStream buffer;
    try {
        CompileSourceFile(path, buffer, state, {.CityAreaLevel = 2});
    } catch (const TMapFileError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not a TMapFileError: ") + e.what();
    }
    return {};
}

std::string Cut(std::string bytes, size_t from, size_t count, char fill) {
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
        bytes[i] = fill;
    return bytes;
}

} // namespace

// Data that cannot be read fails with a message that names the file, never a crash or a
// hang, and never a compile passed off as good.
TEST(OsmCompile, BadInputFailsNamingTheFile) {
    if (!HaveOsmium())
        GTEST_SKIP() << "osmium (osmium-tool) is not installed";
    TTempDir dir;
    test::WriteFile(dir.File("good.osm"), MixedFixture());
    OsmiumCat(dir.File("good.osm"), dir.File("good.osm.pbf"));
    OsmiumCat(dir.File("good.osm"), dir.File("good.osm.gz"));
    OsmiumCat(dir.File("good.osm"), dir.File("good.osm.bz2"));
    const std::string pbf = test::ReadFile(dir.File("good.osm.pbf"));
    const std::string gzip = test::ReadFile(dir.File("good.osm.gz"));
    const std::string bzip2 = test::ReadFile(dir.File("good.osm.bz2"));
    const std::string xml = MixedFixture();
    ASSERT_GT(pbf.size(), 200u);

    struct TCase {
        const char* name;
        std::string content;
    };
    const TCase cases[] = {
        {"truncated.osm.pbf", pbf.substr(0, pbf.size() / 2)},
        {"cut-in-a-header.osm.pbf", pbf.substr(0, 6)},
        {"corrupt-data.osm.pbf", Cut(pbf, pbf.size() / 2, 64, '\xA5')},
        {"corrupt-sizes.osm.pbf", Cut(pbf, 0, 4, '\x7F')},
        {"text.osm.pbf", "this is no PBF file\n"},
        {"syntax.osm", OsmXml("  <node id=\"1\" lat=\"1\" lon=\"1\">\n  </way>\n")},
        {"binary.osm", std::string("\x00\x01\xFF\xFE garbage", 13)},
        {"not-osm.osm", "<?xml version=\"1.0\"?>\n<html><body/></html>\n"},
        // (zlib reads data that is not compressed as it is, so plain XML named .gz is
        // read; data in another compression is neither gzip nor XML.)
        {"bzip2-inside.osm.gz", bzip2},
        {"gzip-inside.osm.bz2", gzip},
        {"not-bzip2.osm.bz2", xml},
        {"truncated.osm.gz", gzip.substr(0, gzip.size() / 2)},
        {"truncated.osm.bz2", bzip2.substr(0, bzip2.size() / 2)},
        {"pbf-inside.osm", pbf},
        {"bad.opl", "this is no OPL line\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        test::WriteFile(path, c.content);
        const std::string failure = FailureOf(path);
        EXPECT_EQ(failure.rfind(path + ": ", 0), 0u) << failure;
        if (std::string(c.name) == "syntax.osm") { // the closing </way> is on line 4
            EXPECT_TRUE(failure.find("line 4") != std::string::npos ||
                        failure.rfind(path + ":4:", 0) == 0)
                << failure;
        }
    }
}

// An OPL file that does not parse names the line as people count them, from 1, with every
// line counted (empty ones, and CRLF as one line end), a bad coordinate too.
TEST(OsmCompile, OplErrorsNameTheirLine) {
    TTempDir dir;
    const std::string good = "n1 v1 x7.42 y43.73 Taddr:housenumber=1\n";
    const struct {
        const char* what;
        std::string content;
        std::string message; // after "<path>: "
    } cases[] = {
        {"a bad coordinate", good + "\nn2 v1 x1e y43.73\n",
         "OPL error: wrong format for coordinate: '1e y43.73' on line 3"},
        {"a bad node reference", good + "w5 v1 Nn1,nx\n",
         "OPL error: expected integer on line 2 column 12"},
        {"an unknown kind after CRLF lines", good + "\r\n" + good + "q1\r\n",
         "OPL error: unknown type on line 4 column 1"},
        {"the first line", "n1 v1 x7.42 y43.73 Taddr:housenumber\n",
         "OPL error: expected '=' on line 1 column 37"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("bad.opl");
        test::WriteFile(path, c.content);
        EXPECT_EQ(FailureOf(path), path + ": " + c.message);
    }
}

// An empty file of any format either fails naming the file or holds nothing.
TEST(OsmCompile, EmptyFilesFailOrGiveNothing) {
    TTempDir dir;
    const TCompiled nothing = CompileText(dir, "empty.mp", "");
    for (const char* name : {"empty.osm", "empty.osm.pbf", "empty.osm.gz", "empty.osm.bz2",
                             "empty.opl", "empty.pbf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        test::WriteFile(path, "");
        const std::string failure = FailureOf(path);
        if (!failure.empty()) {
            EXPECT_NE(failure.find(path), std::string::npos) << failure;
            continue;
        }
        const TCompiled compiled = CompileFile(path);
        EXPECT_EQ(compiled.bytes, nothing.bytes);
        EXPECT_EQ(StatsText(compiled.stats), StatsText(nothing.stats));
        EXPECT_TRUE(compiled.passedOver.empty());
    }
}

// A file that names no object the rules select compiles to nothing, as an empty map does.
TEST(OsmCompile, NothingSelectedIsAnEmptyMap) {
    TTempDir dir;
    const TCompiled nothing = CompileText(dir, "empty.mp", "");
    TCompiled osm;
    ASSERT_NO_THROW(
        osm = CompileText(dir, "roads.osm",
                          OsmXml(GridNodes() + Way(1, "1 2 3", Tag("highway", "primary")))));
    ExpectSame(osm, nothing);
    EXPECT_TRUE(osm.passedOver.empty());
}

// What one file leaves in the run's state for the next (the house number before, the
// thinning lists, the label) acts on an OpenStreetMap file as on a map file.
TEST(OsmCompile, FollowsAnotherFileAsItsMapTextDoes) {
    TTempDir dir;
    const std::string first = dir.File("first.mp");
    test::WriteFile(first, House("1", GridLat, GridLon) + House("1", GridLat, GridLon + 20000) +
                               Polygon("0x13", {"1 2 12 11 1"}));
    const std::string body = "  <node id=\"1\" lat=\"43.7300000\" lon=\"7.4200000\">\n" +
                             Tag("addr:housenumber", "1") + "  </node>\n" +
                             "  <node id=\"2\" lat=\"43.7300000\" lon=\"7.4210000\">\n" +
                             Tag("addr:housenumber", "1") + "  </node>\n" +
                             "  <node id=\"3\" lat=\"43.7300000\" lon=\"7.4230000\">\n" +
                             Tag("addr:housenumber", "2") + "  </node>\n";
    const std::string text = House("1", GridLat, GridLon) + House("1", GridLat, GridLon + 10000) +
                             House("2", GridLat, GridLon + 30000);
    const std::string osm = dir.File("second.osm");
    const std::string mp = dir.File("second.mp");
    test::WriteFile(osm, OsmXml(body));
    test::WriteFile(mp, text);

    std::vector<std::vector<uint8_t>> outputs;
    for (const std::string& second : {mp, osm}) {
        TFileCompileState state;
        for (const std::string& path : {first, second}) {
            TMemoryStream buffer;
            ASSERT_NO_THROW(CompileSourceFile(path, buffer, state, {})) << path;
            if (path == second)
                outputs.emplace_back(buffer.Bytes().begin(), buffer.Bytes().end());
        }
    }
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[1], outputs[0]);
}

// A real extract that Debian ships with osmium-tool: the city of Karlsruhe as the
// administrative boundary whose label node is a city, its outline joined from 45 ways
// into one ring of 1075 nodes. Every format of it compiles to the same one record.
TEST(OsmCompile, RealExtractOfABoundaryWithItsLabelNode) {
    const std::string karlsruhe =
        "/usr/share/doc/osmium-tool/examples/extract-example-config/karlsruhe.osm.bz2";
    if (!HaveOsmium() || !std::ifstream(karlsruhe))
        GTEST_SKIP() << "osmium-tool and its examples are not installed";
    TTempDir dir;
    TCompiled original;
    ASSERT_NO_THROW(original = CompileFile(karlsruhe));
    EXPECT_EQ(StatsText(original.stats), "1 town areas, 0 buildings, 0 numbered, 1 records");
    EXPECT_TRUE(original.passedOver.empty());
    ASSERT_GE(original.bytes.size(), BoundsHeaderSize + 4);
    const uint8_t* record = original.bytes.data() + BoundsHeaderSize;
    EXPECT_EQ(record[0] | record[1] << 8, 1075); // the ring without its closing node
    EXPECT_EQ(record[2], rkTownArea);
    EXPECT_EQ(original.bytes.size(), BoundsHeaderSize + 4 + 1075 * 8);
    for (const char* name : {"karlsruhe.osm.pbf", "karlsruhe.opl", "karlsruhe.osm"}) {
        SCOPED_TRACE(name);
        OsmiumCat(karlsruhe, dir.File(name));
        TCompiled other;
        ASSERT_NO_THROW(other = CompileFile(dir.File(name)));
        ExpectSame(other, original);
    }
    // Its tables on disk, in runs of a few entries.
    TCompiled onDisk;
    ASSERT_NO_THROW(onDisk = CompileFile(dir.File("karlsruhe.osm.pbf"), 0, 1252, TinyBudget));
    ExpectSame(onDisk, original);
}

// Bytes that are no UTF-8 reach the labels through OPL, which passes them on as they are:
// each maximal part of a character that cannot be completed becomes one "?".
TEST(OsmCompile, InvalidUtf8InLabels) {
    TTempDir dir;
    const TCompiled mp =
        CompileText(dir, "labels.mp",
                    House("1?", 437300000, 74200000) + House("2?", 437400000, 74200000) +
                        House("??3", 437500000, 74200000));
    EXPECT_EQ(StatsText(mp.stats), "0 town areas, 0 buildings, 3 numbered, 3 records");
    TCompiled opl;
    ASSERT_NO_THROW(opl = CompileText(dir, "labels.opl",
                                      "n1 v1 x7.42 y43.73 Taddr:housenumber=1\xFF\n"
                                      "n2 v1 x7.42 y43.74 Taddr:housenumber=2\xE2\x82\n"
                                      "n3 v1 x7.42 y43.75 Taddr:housenumber=\xC0\xAF"
                                      "3\n"));
    ExpectSame(opl, mp);
}

// A stop asked at any poll ends the file with false, never with a failure; a compile that
// was not stopped is the whole file.
TEST(OsmCompile, StopsWhereverTheUserStopsIt) {
    TTempDir dir;
    const std::string path = dir.File("mixed.osm");
    test::WriteFile(path, MixedFixture());
    TCompiled whole;
    ASSERT_NO_THROW(whole = CompileFile(path, 1));
    bool finished = false;
    for (int stopAt = 1; stopAt < 100 && !finished; ++stopAt) {
        SCOPED_TRACE("stopped at poll " + std::to_string(stopAt));
        TFileCompileState state;
        TMemoryStream buffer;
        int polls = 0;
        ASSERT_NO_THROW(finished = CompileSourceFile(
                            path, buffer, state,
                            {.CityAreaLevel = 1, .PollCancel = [&] { return ++polls >= stopAt; }}));
        if (finished) {
            EXPECT_EQ(std::vector<uint8_t>(buffer.Bytes().begin(), buffer.Bytes().end()),
                      whole.bytes);
            EXPECT_LT(polls, stopAt);
        }
    }
    EXPECT_TRUE(finished) << "the compile polls more than 100 times for a tiny file";
}

// The reader reads a file of the name given and nothing else: never standard input, never
// the network for a name that looks like an address, never a FIFO it would wait on.
TEST(OsmCompile, ReadsOnlyTheRegularFileNamed) {
    TTempDir dir;
    const std::string xml = OsmXml(GridNodes() + Way(1, "1 2 3 1", Tag("building", "yes")));
    test::WriteFile(dir.File("plain.osm"), xml);
    const TCompiled plain = CompileFile(dir.File("plain.osm"));
    ASSERT_EQ(plain.stats.Buildings, 1);

    // Relative names as a user types them, from the folder that holds the files.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.File(""));
    for (const char* name : {"http:plain.osm", "file:plain.osm", "-.osm"}) {
        SCOPED_TRACE(name);
        test::WriteFile(name, xml);
        TCompiled compiled;
        EXPECT_NO_THROW(compiled = CompileFile(name));
        EXPECT_EQ(compiled.bytes, plain.bytes);
    }
    std::filesystem::current_path(before);

    ASSERT_EQ(::mkfifo(dir.File("fifo.osm").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.osm"));
    for (const char* name : {"fifo.osm", "folder.osm", "missing.osm.pbf"}) {
        SCOPED_TRACE(name);
        TFileCompileState state;
        TMemoryStream buffer;
        try {
            CompileSourceFile(dir.File(name), buffer, state, {});
            ADD_FAILURE() << "compiled";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(dir.File(name)), std::string::npos) << e.what();
        }
    }
}
