// Generates a realistic OpenStreetMap extract, deterministic from a seed, in any format
// libosmium writes (chosen by the suffix of the output file): towns of buildings (closed
// ways, some sharing nodes with a neighbour, some multipolygons with holes or two outers),
// house numbers on nodes, buildings and a few relations, place nodes and place areas,
// administrative boundaries with a label node, and the objects that a compiler of
// buildings, towns and house numbers passes over: roads, land use, points of interest.
// The file looks like a cut from the planet: nodes first, then ways, then relations, each
// sorted by id, ids sparse and large, some ways and relations referring to objects that
// lie outside the cut.
#include <CLI/CLI.hpp>

#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/any_output.hpp>
#include <osmium/io/file.hpp>
#include <osmium/io/header.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm/box.hpp>
#include <osmium/osm/location.hpp>
#include <osmium/osm/timestamp.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using TTags = std::vector<std::pair<std::string, std::string>>;

struct TMember {
    osmium::item_type Type;
    osmium::object_id_type Ref;
    const char* Role;
};

// An extract holds every node before every way and every way before every relation, but
// a town's objects are made together. So the whole generation runs once per kind of
// object, from the same seed: each run makes the same objects with the same ids and
// writes only those of its kind. Sizes are counted in every run alike, so every run stops
// after the same object.
enum class EPhase { Nodes, Ways, Relations };

// The size of the output estimated from what was made: a PBF writer buffers and
// compresses, so the written bytes are not known while generating. The weights are the
// bytes of each part in the XML form; a factor per format, measured once on generated
// files, turns them into the bytes of that format.
class TSizeEstimate {
  public:
    explicit TSizeEstimate(double bytesPerXmlByte) : fFactor(bytesPerXmlByte) {}

    void Node(size_t tags) { fXmlBytes += tags ? 150 + 45 * tags : 135; }
    void Way(size_t refs, size_t tags) { fXmlBytes += 130 + 28 * refs + 45 * tags; }
    void Relation(size_t members, size_t tags) { fXmlBytes += 140 + 50 * members + 45 * tags; }
    double Bytes() const { return fXmlBytes * fFactor; }

  private:
    double fFactor;
    double fXmlBytes = 0;
};

// PBF packs ids and coordinates as differences to the previous object, and the ids of a
// larger file lie closer together, so its bytes per object fall as the file grows: the
// measured bytes against those asked for, with the factor for 20 MB, at 1, 10, 100 and
// 1000 MB, interpolated on the logarithm of the size.
double PbfSizeCorrection(double sizeMb) {
    static const double measured[] = {1.082, 1.032, 0.9355, 0.7775};
    const double position = std::clamp(std::log10(sizeMb), 0.0, 3.0);
    const auto below = std::min<size_t>(size_t(position), 2);
    const double part = position - double(below);
    return measured[below] * (1 - part) + measured[below + 1] * part;
}

// Bytes of a format for each byte of the XML form, measured on 20 MB files made by this
// generator with the default mix.
double BytesPerXmlByte(const osmium::io::File& file, double sizeMb) {
    switch (file.format()) {
    case osmium::io::file_format::pbf:
        return 0.107 * PbfSizeCorrection(sizeMb);
    case osmium::io::file_format::opl:
        return file.compression() == osmium::io::file_compression::none ? 0.555 : 0.182;
    default:
        switch (file.compression()) {
        case osmium::io::file_compression::gzip:
            return 0.198;
        case osmium::io::file_compression::bzip2:
            return 0.142;
        default:
            return 0.927;
        }
    }
}

// Writes the objects of the current phase to a libosmium writer in buffers of about a
// megabyte, and counts the objects of every phase.
class TOsmSink {
  public:
    TOsmSink(osmium::io::Writer& writer, TSizeEstimate& size) : fWriter(writer), fSize(size) {}

    void SetPhase(EPhase phase) { fPhase = phase; }

    void Node(osmium::object_id_type id, const osmium::Location& location, const TTags& tags) {
        fSize.Node(tags.size());
        ++fObjects;
        if (fPhase != EPhase::Nodes)
            return;
        {
            osmium::builder::NodeBuilder builder{fBuffer};
            SetMeta(builder, id);
            builder.set_location(location);
            AddTags(builder, tags);
        }
        Commit();
    }

    void Way(osmium::object_id_type id, const std::vector<osmium::object_id_type>& refs,
             const TTags& tags) {
        fSize.Way(refs.size(), tags.size());
        ++fObjects;
        if (fPhase != EPhase::Ways)
            return;
        {
            osmium::builder::WayBuilder builder{fBuffer};
            SetMeta(builder, id);
            {
                osmium::builder::WayNodeListBuilder nodes{builder};
                for (const auto ref : refs)
                    nodes.add_node_ref(ref);
            }
            AddTags(builder, tags);
        }
        Commit();
    }

    void Relation(osmium::object_id_type id, const std::vector<TMember>& members,
                  const TTags& tags) {
        fSize.Relation(members.size(), tags.size());
        ++fObjects;
        if (fPhase != EPhase::Relations)
            return;
        {
            osmium::builder::RelationBuilder builder{fBuffer};
            SetMeta(builder, id);
            {
                osmium::builder::RelationMemberListBuilder list{builder};
                for (const auto& member : members)
                    list.add_member(member.Type, member.Ref, member.Role);
            }
            AddTags(builder, tags);
        }
        Commit();
    }

    void Flush() {
        if (fBuffer.committed() == 0)
            return;
        fWriter(std::move(fBuffer));
        fBuffer = NewBuffer();
    }

    uint64_t Objects() const { return fObjects; }

  private:
    static osmium::memory::Buffer NewBuffer() {
        return osmium::memory::Buffer{2 << 20, osmium::memory::Buffer::auto_grow::yes};
    }

    // Versions, times and changesets as an extract without user names carries them,
    // derived from the id so that they cost no draw of the random generator.
    template <typename TBuilder> static void SetMeta(TBuilder& builder, osmium::object_id_type id) {
        const auto hash = uint64_t(id) * 0x9E3779B97F4A7C15ull;
        builder.set_id(id);
        builder.set_version(osmium::object_version_type(1 + (hash >> 60)));
        builder.set_timestamp(osmium::Timestamp{uint32_t(1262304000 + (hash >> 35) % 500000000)});
        builder.set_changeset(osmium::changeset_id_type(1000000 + (hash >> 20) % 140000000));
    }

    template <typename TBuilder> static void AddTags(TBuilder& builder, const TTags& tags) {
        if (tags.empty())
            return;
        osmium::builder::TagListBuilder list{builder};
        for (const auto& [key, value] : tags)
            list.add_tag(key, value);
    }

    void Commit() {
        fBuffer.commit();
        if (fBuffer.committed() > (1 << 20))
            Flush();
    }

    osmium::io::Writer& fWriter;
    TSizeEstimate& fSize;
    EPhase fPhase = EPhase::Nodes;
    osmium::memory::Buffer fBuffer = NewBuffer();
    uint64_t fObjects = 0;
};

// Ids that grow with gaps, as in an extract, spread so that the last one lands near the
// top of the planet's range whatever the size of the file.
class TIdSequence {
  public:
    TIdSequence(uint64_t first, uint64_t top, uint64_t expectedCount)
        : fNext(first),
          fMeanGap(std::max<uint64_t>(1, (top - first) / std::max<uint64_t>(1, expectedCount))) {}

    osmium::object_id_type Next(std::mt19937_64& random) {
        const auto id = fNext;
        fNext += 1 + random() % (2 * fMeanGap);
        return osmium::object_id_type(id);
    }

  private:
    uint64_t fNext;
    uint64_t fMeanGap;
};

struct TPoint {
    osmium::object_id_type Id;
    double Lon;
    double Lat;
};

const char* const kStreets[] = {
    "Main Street", "Hauptstraße", "Rue de la Gare", "Kościuszki",  "Ленина",
    "Oak Avenue",  "Via Roma",    "Bahnhofstraße",  "Calle Mayor", "Széchenyi utca",
    "Mill Lane",   "Åsgatan",     "Dorfstraße",     "Nábřeží",     "Οδός Αθηνάς",
};
const char* const kTowns[] = {
    "Millbrook", "Neustadt", "Saint-Aubin", "Zielona Wola", "Новоселье",
    "Kirchdorf", "Värnamo",  "Łęczyca",     "Oakham",       "Δάφνη",
};

class TGenerator {
  public:
    TGenerator(uint64_t seed, uint64_t expectedNodes, TOsmSink& out)
        : fRandom(seed), fOut(out), fNodeIds(1000 + seed % 1000, 13000000000ull, expectedNodes),
          fWayIds(2000 + seed % 1000, 1300000000ull, expectedNodes / 16),
          fRelationIds(100 + seed % 100, 18000000ull, expectedNodes / 120) {}

    // One object of the kinds the compiler selects: buildings, house numbers, towns.
    void Selected() {
        const double pick = Uniform(0, 1);
        if (Int(0, 400) == 0)
            MoveToNewTown();
        if (pick < 0.62)
            BuildingWay();
        else if (pick < 0.80)
            AddressNode();
        else if (pick < 0.95)
            BuildingRelation();
        else
            TownArea();
    }

    // One object the compiler passes over.
    void PassedOver() {
        const double pick = Uniform(0, 1);
        if (pick < 0.55)
            Road();
        else if (pick < 0.70)
            LandUse();
        else if (pick < 0.90)
            PointOfInterest();
        else
            Decoy();
    }

    uint64_t SelectedObjects() const { return fSelectedObjects; }
    void CountSelected(uint64_t objects) { fSelectedObjects += objects; }

  private:
    double Uniform(double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(fRandom);
    }
    int Int(int a, int b) { return std::uniform_int_distribution<int>(a, b)(fRandom); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    template <typename T, size_t N> const char* Pick(T (&values)[N]) {
        return values[size_t(Int(0, int(N) - 1))];
    }

    void MoveToNewTown() {
        fTownLat = 45.0 + Uniform(0, 10);
        fTownLon = 5.0 + Uniform(0, 20);
        fTownName = Pick(kTowns);
        fPrevious.clear();
    }

    // A node made and written now; its id is the next in the sequence.
    TPoint NewNode(double lon, double lat, const TTags& tags = {}) {
        TPoint point{fNodeIds.Next(fRandom), lon, lat};
        fOut.Node(point.Id, osmium::Location{lon, lat}, tags);
        return point;
    }

    // A node outside the cut: its id is taken but it is never written.
    TPoint AbsentNode(double lon, double lat) { return {fNodeIds.Next(fRandom), lon, lat}; }

    std::vector<TPoint> Ring(double lon, double lat, double size, int points) {
        std::vector<TPoint> ring;
        const double turn = Uniform(0, 6.283185307);
        for (int i = 0; i < points; ++i) {
            const double angle = turn + 6.283185307 * i / points;
            const double radius = size * Uniform(0.8, 1.2);
            ring.push_back(
                NewNode(lon + radius * 1.5 * std::cos(angle), lat + radius * std::sin(angle)));
        }
        return ring;
    }

    static std::vector<osmium::object_id_type> Ids(const std::vector<TPoint>& points, bool close) {
        std::vector<osmium::object_id_type> ids;
        for (const auto& point : points)
            ids.push_back(point.Id);
        if (close && !ids.empty())
            ids.push_back(ids.front());
        return ids;
    }

    std::string HouseNumber() {
        if (Int(0, 60) == 0)
            return Chance(0.5) ? "１２" : "７";
        std::string number = std::to_string(Int(1, 250));
        if (Int(0, 7) == 0)
            number += char('a' + Int(0, 3));
        else if (Int(0, 15) == 0)
            number += "/" + std::to_string(Int(1, 9));
        else if (Int(0, 30) == 0)
            number += "-" + std::to_string(Int(251, 260));
        return number;
    }

    void AddAddress(TTags& tags) {
        tags.emplace_back("addr:housenumber", HouseNumber());
        tags.emplace_back("addr:street", Pick(kStreets));
        if (Chance(0.5))
            tags.emplace_back("addr:postcode", std::to_string(Int(10000, 99999)));
        if (Chance(0.4))
            tags.emplace_back("addr:city", fTownName);
    }

    TTags BuildingTags() {
        static const char* const kinds[] = {"yes",         "yes",        "yes",    "house",
                                            "residential", "apartments", "garage", "detached",
                                            "commercial",  "church",     "shed",   "terrace"};
        TTags tags{{"building", Pick(kinds)}};
        if (Chance(0.2))
            tags.emplace_back("building:levels", std::to_string(Int(1, 12)));
        if (Chance(0.05))
            tags.emplace_back("name", std::string("Haus ") + Pick(kTowns));
        if (Chance(0.1))
            tags.emplace_back("source", "survey");
        return tags;
    }

    // A closed way of 4 to 12 nodes; a terraced house shares a wall, two nodes, with the
    // building made just before it.
    void BuildingWay() {
        fTownLat += Uniform(-0.0004, 0.0004);
        fTownLon += Uniform(-0.0006, 0.0006);
        const uint64_t before = fOut.Objects();
        std::vector<TPoint> ring;
        if (fPrevious.size() >= 4 && Chance(0.3)) {
            // The neighbour's wall from its second node to its first, then two new corners.
            const TPoint a = fPrevious[1], b = fPrevious[0];
            const double dx = (b.Lat - a.Lat) * 1.5, dy = -(b.Lon - a.Lon) / 1.5;
            ring = {a, b, NewNode(b.Lon - dx, b.Lat - dy), NewNode(a.Lon - dx, a.Lat - dy)};
        } else {
            ring = Ring(fTownLon, fTownLat, Uniform(0.00004, 0.00015), Int(4, 12));
        }
        TTags tags = BuildingTags();
        if (Chance(0.35))
            AddAddress(tags);
        fOut.Way(fWayIds.Next(fRandom), Ids(ring, true), tags);
        fPrevious = ring;
        CountSelected(fOut.Objects() - before);
    }

    // A house number on a node of its own inside a building, or an entrance.
    void AddressNode() {
        const uint64_t before = fOut.Objects();
        TTags tags;
        AddAddress(tags);
        if (Chance(0.1))
            tags.emplace_back("entrance", "yes");
        NewNode(fTownLon + Uniform(-0.0002, 0.0002), fTownLat + Uniform(-0.0002, 0.0002), tags);
        CountSelected(fOut.Objects() - before);
    }

    // A multipolygon building: an outer ring with one to three holes, or two outers; a few
    // carry the house number, and a few cannot be assembled (an outer that does not close).
    void BuildingRelation() {
        const uint64_t before = fOut.Objects();
        fTownLat += Uniform(-0.0005, 0.0005);
        fTownLon += Uniform(-0.0008, 0.0008);
        const double size = Uniform(0.0002, 0.0006);
        std::vector<TMember> members;
        const bool twoOuters = Chance(0.2);
        const bool broken = Chance(0.03);
        const auto outer = Ring(fTownLon, fTownLat, size, Int(6, 16));
        const auto outerWay = fWayIds.Next(fRandom);
        members.push_back({osmium::item_type::way, outerWay, "outer"});
        std::vector<std::pair<osmium::object_id_type, std::vector<TPoint>>> ways{{outerWay, outer}};
        if (twoOuters) {
            const auto second = Ring(fTownLon + size * 4, fTownLat, size / 2, Int(4, 8));
            const auto id = fWayIds.Next(fRandom);
            members.push_back({osmium::item_type::way, id, "outer"});
            ways.emplace_back(id, second);
        } else {
            const int holes = Int(1, 3);
            for (int i = 0; i < holes; ++i) {
                // Holes half a size apart, each at most 0.225 sizes wide on either side,
                // neither touch each other nor the outer ring, which no point brings
                // closer than 0.69 sizes to the middle: the relation assembles.
                const double offset = (i - 1) * size * 0.5;
                const auto hole = Ring(fTownLon + offset, fTownLat, size / 8, Int(4, 6));
                const auto id = fWayIds.Next(fRandom);
                members.push_back({osmium::item_type::way, id, "inner"});
                ways.emplace_back(id, hole);
            }
        }
        for (size_t i = 0; i < ways.size(); ++i)
            fOut.Way(ways[i].first, Ids(ways[i].second, !(broken && i == 0)), {});
        TTags tags{{"type", "multipolygon"}};
        for (auto& tag : BuildingTags())
            tags.push_back(std::move(tag));
        if (Chance(0.2))
            AddAddress(tags);
        fOut.Relation(fRelationIds.Next(fRandom), members, tags);
        CountSelected(fOut.Objects() - before);
    }

    std::string Population() {
        const int people = Int(50, 400000);
        switch (Int(0, 9)) {
        case 0:
            return std::to_string(people / 1000) + " " +
                   std::to_string(1000 + people % 1000).substr(1);
        case 1:
            return std::to_string(people / 1000) + "," +
                   std::to_string(1000 + people % 1000).substr(1);
        case 2:
            return Chance(0.5) ? "about " + std::to_string(people) : "unknown";
        case 3:
            return " " + std::to_string(people) + " ";
        default:
            return std::to_string(people);
        }
    }

    TTags PlaceTags(const char* place) {
        TTags tags{{"place", place}, {"name", fTownName}};
        if (Chance(0.6))
            tags.emplace_back("population", Population());
        if (Chance(0.3))
            tags.emplace_back("name:en", std::string(fTownName) + " (en)");
        return tags;
    }

    // A town in one of its shapes: a closed way, a multipolygon, or an
    // administrative boundary carrying the place itself or through its label node.
    void TownArea() {
        static const char* const places[] = {"city", "town", "village", "village", "hamlet"};
        const uint64_t before = fOut.Objects();
        const char* place = Pick(places);
        const double size = Uniform(0.004, 0.02);
        switch (Int(1, 4)) {
        case 1: {
            const auto ring = Ring(fTownLon, fTownLat, size, Int(20, 120));
            fOut.Way(fWayIds.Next(fRandom), Ids(ring, true), PlaceTags(place));
            break;
        }
        case 2: {
            const auto ring = Ring(fTownLon, fTownLat, size, Int(20, 120));
            const auto way = fWayIds.Next(fRandom);
            fOut.Way(way, Ids(ring, true), {});
            TTags tags = PlaceTags(place);
            tags.insert(tags.begin(), {"type", "multipolygon"});
            fOut.Relation(fRelationIds.Next(fRandom), {{osmium::item_type::way, way, "outer"}},
                          tags);
            break;
        }
        default: {
            // A boundary drawn as two ways meeting at both ends, as shared borders are.
            const auto ring = Ring(fTownLon, fTownLat, size, Int(30, 160));
            const size_t half = ring.size() / 2;
            std::vector<TPoint> first(ring.begin(), ring.begin() + long(half) + 1);
            std::vector<TPoint> second(ring.begin() + long(half), ring.end());
            second.push_back(ring.front());
            const bool labelled = Chance(0.7);
            TPoint label{};
            if (labelled)
                label = NewNode(fTownLon, fTownLat, PlaceTags(place));
            const auto a = fWayIds.Next(fRandom), b = fWayIds.Next(fRandom);
            const TTags border{{"boundary", "administrative"}, {"admin_level", "8"}};
            fOut.Way(a, Ids(first, false), border);
            fOut.Way(b, Ids(second, false), border);
            std::vector<TMember> members{{osmium::item_type::way, a, "outer"},
                                         {osmium::item_type::way, b, "outer"}};
            TTags tags{{"type", "boundary"},
                       {"boundary", "administrative"},
                       {"admin_level", "8"},
                       {"name", fTownName}};
            if (labelled)
                members.push_back({osmium::item_type::node, label.Id, "label"});
            else
                tags.emplace_back("place", place);
            if (Chance(0.3))
                tags.emplace_back("population", Population());
            fOut.Relation(fRelationIds.Next(fRandom), members, tags);
        }
        }
        CountSelected(fOut.Objects() - before);
    }

    // A street of many nodes; now and then one that leaves the cut, its first nodes absent.
    void Road() {
        static const char* const kinds[] = {"residential", "residential", "service",
                                            "tertiary",    "secondary",   "primary",
                                            "track",       "footway",     "unclassified"};
        double lon = fTownLon + Uniform(-0.01, 0.01), lat = fTownLat + Uniform(-0.01, 0.01);
        const int points = Int(8, 60);
        const bool leavesCut = Int(0, 40) == 0;
        std::vector<TPoint> nodes;
        for (int i = 0; i < points; ++i) {
            lon += Uniform(-0.0008, 0.0008);
            lat += Uniform(-0.0005, 0.0005);
            nodes.push_back(leavesCut && i < 3 ? AbsentNode(lon, lat) : NewNode(lon, lat));
        }
        TTags tags{{"highway", Pick(kinds)}};
        if (Chance(0.7))
            tags.emplace_back("name", Pick(kStreets));
        if (Chance(0.3))
            tags.emplace_back("maxspeed", Chance(0.5) ? "50" : "30");
        if (Chance(0.2))
            tags.emplace_back("oneway", "yes");
        if (Chance(0.3))
            tags.emplace_back("surface", "asphalt");
        fOut.Way(fWayIds.Next(fRandom), Ids(nodes, false), tags);
    }

    void LandUse() {
        static const char* const kinds[][2] = {
            {"landuse", "residential"}, {"landuse", "farmland"}, {"landuse", "forest"},
            {"natural", "water"},       {"leisure", "park"},     {"landuse", "industrial"}};
        const auto& kind = kinds[Int(0, 5)];
        const auto ring = Ring(fTownLon + Uniform(-0.01, 0.01), fTownLat + Uniform(-0.01, 0.01),
                               Uniform(0.001, 0.004), Int(6, 40));
        fOut.Way(fWayIds.Next(fRandom), Ids(ring, true), {{kind[0], kind[1]}});
    }

    void PointOfInterest() {
        static const char* const kinds[][2] = {{"amenity", "cafe"},     {"shop", "bakery"},
                                               {"amenity", "bench"},    {"highway", "bus_stop"},
                                               {"natural", "tree"},     {"amenity", "post_box"},
                                               {"shop", "supermarket"}, {"amenity", "restaurant"}};
        const auto& kind = kinds[Int(0, 7)];
        TTags tags{{kind[0], kind[1]}};
        if (Chance(0.5))
            tags.emplace_back("name", std::string(kind[1]) + " " + std::to_string(Int(1, 99)));
        NewNode(fTownLon + Uniform(-0.005, 0.005), fTownLat + Uniform(-0.005, 0.005), tags);
    }

    // Objects that look selected and are not: building=no, a building tag on a node,
    // a neighbourhood, a boundary with no place, a route relation, a town that is only a
    // point.
    void Decoy() {
        switch (Int(0, 5)) {
        case 5:
            NewNode(fTownLon, fTownLat, PlaceTags("village"));
            break;
        case 0: {
            const auto ring = Ring(fTownLon, fTownLat, 0.0001, 5);
            fOut.Way(fWayIds.Next(fRandom), Ids(ring, true),
                     {{"building", "no"}, {"amenity", "parking"}});
            break;
        }
        case 1:
            NewNode(fTownLon + Uniform(-0.003, 0.003), fTownLat + Uniform(-0.003, 0.003),
                    {{"building", "yes"}, {"name", "Kiosk"}});
            break;
        case 2: {
            const auto ring = Ring(fTownLon, fTownLat, 0.003, 12);
            fOut.Way(fWayIds.Next(fRandom), Ids(ring, true),
                     {{"place", "neighbourhood"}, {"name", "Altstadt"}});
            break;
        }
        case 3: {
            const auto ring = Ring(fTownLon, fTownLat, 0.05, 40);
            const auto way = fWayIds.Next(fRandom);
            fOut.Way(way, Ids(ring, true), {{"boundary", "administrative"}, {"admin_level", "6"}});
            fOut.Relation(fRelationIds.Next(fRandom), {{osmium::item_type::way, way, "outer"}},
                          {{"type", "boundary"},
                           {"boundary", "administrative"},
                           {"admin_level", "6"},
                           {"name", "Landkreis"}});
            break;
        }
        default: {
            // A bus route over ways the cut left out.
            std::vector<TMember> members;
            const int ways = Int(2, 6);
            for (int i = 0; i < ways; ++i)
                members.push_back({osmium::item_type::way, fWayIds.Next(fRandom), ""});
            fOut.Relation(
                fRelationIds.Next(fRandom), members,
                {{"type", "route"}, {"route", "bus"}, {"ref", std::to_string(Int(1, 99))}});
        }
        }
    }

    std::mt19937_64 fRandom;
    TOsmSink& fOut;
    TIdSequence fNodeIds;
    TIdSequence fWayIds;
    TIdSequence fRelationIds;
    double fTownLat = 50.0;
    double fTownLon = 10.0;
    const char* fTownName = kTowns[0];
    std::vector<TPoint> fPrevious;
    uint64_t fSelectedObjects = 0;
};

struct TOptions {
    std::string Output;
    double SizeMb = 100;
    double SelectedShare = 0.5;
    uint64_t Seed = 1;
};

// One run of the generation, writing the objects of one kind; returns the objects made.
uint64_t Generate(const TOptions& options, const osmium::io::File& file, EPhase phase,
                  osmium::io::Writer& writer, double* selectedShare) {
    TSizeEstimate size{BytesPerXmlByte(file, options.SizeMb)};
    TOsmSink sink{writer, size};
    sink.SetPhase(phase);
    const double target = options.SizeMb * 1e6;
    // About 160 XML bytes per object on average; the node ids are spread over that count.
    const auto expectedNodes = uint64_t(target / BytesPerXmlByte(file, options.SizeMb) / 160);
    TGenerator generator{options.Seed, expectedNodes, sink};
    while (size.Bytes() < target) {
        const uint64_t objects = sink.Objects();
        if (objects == 0 ||
            double(generator.SelectedObjects()) / double(objects) < options.SelectedShare)
            generator.Selected();
        else
            generator.PassedOver();
    }
    sink.Flush();
    *selectedShare =
        sink.Objects() ? double(generator.SelectedObjects()) / double(sink.Objects()) : 0;
    return sink.Objects();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Generates a realistic OpenStreetMap extract for benchmarks"};
    TOptions options;
    app.add_option("-o,--output", options.Output,
                   "The extract to write; the format follows the suffix (.osm.pbf, .osm, "
                   ".osm.gz, .osm.bz2, .opl)")
        ->required();
    app.add_option("--size-mb", options.SizeMb, "Approximate size in MB (10^6 bytes)")
        ->check(CLI::Range(0.01, 100000.0));
    app.add_option("--selected-share", options.SelectedShare,
                   "Share of the objects that belong to buildings, house numbers and towns")
        ->check(CLI::Range(0.05, 0.95));
    app.add_option("--seed", options.Seed, "Seed of the random generator");
    CLI11_PARSE(app, argc, argv);

    // Written to a temporary name and renamed at the end, so that a failure leaves no
    // partial file under the name asked for.
    const std::string partial = options.Output + ".partial";
    try {
        const osmium::io::File named{options.Output};
        named.check();
        osmium::io::File file{partial};
        file.set_format(named.format());
        file.set_compression(named.compression());
        file.check();
        osmium::io::Header header;
        header.set("generator", "quarn-osmgen");
        // Extracts declare their order, so that readers may rely on it.
        header.set("sorting", "Type_then_ID");
        header.add_box(osmium::Box{5.0, 45.0, 25.5, 55.5});
        osmium::io::Writer writer{file, header, osmium::io::overwrite::allow};
        uint64_t objects = 0;
        double share = 0;
        for (const auto phase : {EPhase::Nodes, EPhase::Ways, EPhase::Relations})
            objects = Generate(options, named, phase, writer, &share);
        writer.close();
        if (std::rename(partial.c_str(), options.Output.c_str()) != 0)
            throw std::runtime_error("cannot rename " + partial + " to " + options.Output);
        std::fprintf(stderr, "%s: %llu objects, %.3f of them selected\n", options.Output.c_str(),
                     static_cast<unsigned long long>(objects), share);
    } catch (const std::exception& error) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "quarn-osmgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
