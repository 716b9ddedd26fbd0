#pragma once
// A small town written twice, as OpenStreetMap XML and as the Polish-format text that
// compiles to the same records: what the OpenStreetMap file gives is checked against what
// the Polish-format file gives, through the same front end.
#include <string>

namespace quarn::test {

/// A house number on a node; a closed building way of 4 nodes; a village area around it
/// (a town area from city level 2 on); a building way of 2 nodes, which is passed over.
/// `number` is the house number in UTF-8.
inline std::string SmallTownOsm(const std::string& number) {
    return "<?xml version='1.0' encoding='UTF-8'?>\n"
           "<osm version='0.6' generator='test'>\n"
           " <node id='1' version='1' lat='55.7000000' lon='37.5000000'/>\n"
           " <node id='2' version='1' lat='55.7010000' lon='37.5000000'/>\n"
           " <node id='3' version='1' lat='55.7010000' lon='37.5010000'/>\n"
           " <node id='4' version='1' lat='55.7000000' lon='37.5010000'/>\n"
           " <node id='5' version='1' lat='55.7005000' lon='37.5005000'>\n"
           "  <tag k='addr:housenumber' v='" +
           number +
           "'/>\n"
           " </node>\n"
           " <node id='20' version='1' lat='55.6900000' lon='37.4900000'/>\n"
           " <node id='21' version='1' lat='55.7100000' lon='37.4900000'/>\n"
           " <node id='22' version='1' lat='55.7100000' lon='37.5100000'/>\n"
           " <node id='23' version='1' lat='55.6900000' lon='37.5100000'/>\n"
           " <way id='100' version='1'>\n"
           "  <nd ref='1'/><nd ref='2'/><nd ref='3'/><nd ref='4'/><nd ref='1'/>\n"
           "  <tag k='building' v='yes'/>\n"
           " </way>\n"
           " <way id='101' version='1'>\n"
           "  <nd ref='20'/><nd ref='21'/><nd ref='22'/><nd ref='23'/>\n"
           "  <tag k='place' v='village'/>\n"
           " </way>\n"
           " <way id='102' version='1'>\n"
           "  <nd ref='1'/><nd ref='2'/>\n"
           "  <tag k='building' v='yes'/>\n"
           " </way>\n"
           "</osm>\n";
}

/// SmallTownOsm as Polish-format sections, in the order the OpenStreetMap file gives its
/// objects: nodes' house numbers, then the ways. `number` is in the map's code page.
inline std::string SmallTownMp(const std::string& number) {
    return "[POI]\nType=0x3300\nLabel=" + number +
           "\nData0=(55.7005000,37.5005000)\n[END]\n"
           "[POLYGON]\nType=0x13\nData0=(55.7000000,37.5000000),(55.7010000,37.5000000),"
           "(55.7010000,37.5010000),(55.7000000,37.5010000),(55.7000000,37.5000000)\n[END]\n"
           "[POLYGON]\nType=0x03\nData0=(55.6900000,37.4900000),(55.7100000,37.4900000),"
           "(55.7100000,37.5100000),(55.6900000,37.5100000),(55.6900000,37.4900000)\n[END]\n";
}

/// The line that the report of SmallTownOsm shows after its "Found out" line.
inline const std::string SmallTownPassedOver =
    "Passed over: 1 ways with fewer than 3 nodes in the file (102)";

/// Not OpenStreetMap data, nor XML at all: the file fails.
inline const std::string BrokenOsm = "not xml\n";

} // namespace quarn::test
