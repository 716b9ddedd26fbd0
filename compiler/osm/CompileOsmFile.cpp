#include "CompileOsmFile.h"

#include "compiler/core/Errors.h"
#include "compiler/core/HouseNumber.h"
#include "compiler/core/Outline.h"
#include "compiler/core/PercentFeed.h"
#include "compiler/core/Report.h"
#include "compiler/osm/OplLines.h"
#include "compiler/osm/OsmIdTable.h"
#include "compiler/osm/OsmLocation.h"
#include "compiler/osm/OsmRules.h"
#include "store/Errors.h"
#include "store/FileIo.h"
#include "store/LargeArray.h"

// GCC 12 takes the user name that the area builder copies from a relation for a read past
// the relation's end (a false alarm of its flow analysis, in osmium's code).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
#include <osmium/area/assembler.hpp>
#include <osmium/builder/osm_object_builder.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <osmium/io/any_input.hpp>
#include <osmium/memory/buffer.hpp>
#include <osmium/osm.hpp>
#include <osmium/thread/pool.hpp>

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn {

namespace {

// osmium's own mark of a location the data does not give.
constexpr TOsmLocation UndefinedLocation{INT32_MAX, INT32_MAX};

bool IsDefined(TOsmLocation location) {
    return location.X != UndefinedLocation.X || location.Y != UndefinedLocation.Y;
}

TOsmLocation LocationOf(const osmium::Location& location) {
    return {location.x(), location.y()};
}

TOsmTags TagsOf(const osmium::TagList& tags) {
    TOsmTags taken;
    for (const osmium::Tag& tag : tags)
        taken.Take(tag.key(), tag.value());
    return taken;
}

// A way that the compilation keeps between the pass over the ways and the writing of the
// records: what it is compiled as, and where the locations of its nodes are kept. Kept
// ways are as many as the selected ones, so every byte counts.
struct TKeptWay {
    int64_t Id = 0;
    uint64_t FirstSlot = 0; // its nodes' locations are Locations[FirstSlot, ...)
    uint32_t NodeCount = 0; // as the way lists them
    int32_t Label = -1;     // the house number in the code page, in Labels
    uint8_t Kind = rkNone;
    // The last node is the first again and has no slot of its own; set only for ways
    // that list no other node twice.
    bool Closed = false;
    // The way lists a node twice apart from closing itself, so its nodes are told apart
    // by their ids (RepeatingWays); the nodes of the others are told apart by position.
    bool Repeats = false;

    uint32_t SlotCount() const { return NodeCount - (Closed ? 1 : 0); }
    /// Compiled as a way; else kept only as a relation's member.
    bool Selected() const { return Kind != rkNone || Label >= 0; }
};
static_assert(sizeof(TKeptWay) == 32);

// The ids of a way's nodes, for the few ways that list a node twice.
struct TRepeatingWay {
    size_t Way;       // its index among the kept ways
    size_t NodesFrom; // its node ids are NodeIds[NodesFrom, + NodeCount)
};

// A way member of a kept relation, with what its role says to the assembler.
struct TRelationMember {
    int64_t WayId;
    uint8_t Role; // OuterRole, InnerRole or another
};
constexpr uint8_t OuterRole = 1;
constexpr uint8_t InnerRole = 2;

// A relation kept from the first pass to the writing of the records.
struct TKeptRelation {
    int64_t Id = 0;
    uint64_t MembersFrom = 0; // its way members are RelationMembers[MembersFrom, ...)
    uint32_t MemberCount = 0;
    int32_t Label = -1;
    uint8_t Kind = rkNone;
    // An administrative boundary's own population, for its label node to go with.
    std::optional<uint64_t> Population;
};

// A kept way that is a member of a kept relation.
struct TMemberWay {
    int64_t Id;
    size_t Index; // in the kept ways
    friend bool operator<(const TMemberWay& a, const TMemberWay& b) {
        return a.Id < b.Id || (a.Id == b.Id && a.Index < b.Index);
    }
};

// Every reason to pass an object over that the report names: how many, and the first ids.
struct TPassedOver {
    uint64_t Count = 0;
    std::vector<int64_t> FirstIds;

    void Add(int64_t id) {
        if (FirstIds.size() < 3)
            FirstIds.push_back(id);
        ++Count;
    }
};

// The path as libosmium must be given a local file. It reads a name that starts with
// "http:", "https:", "ftp:" or "file:" through curl from the network, and "-" from the
// standard input; a map maker's file of such a name is a file all the same. A path that
// starts with "./" or "/" is only ever a file.
std::string LocalFileName(const std::string& path) {
    return path.starts_with('/') ? path : "./" + path;
}

class TOsmCompilation {
  public:
    TOsmCompilation(const std::string& path, std::string_view format,
                    const TFileCompileOptions& options, TFileCompileState& state)
        : fFile(LocalFileName(path), std::string(format)), fCityAreaLevel(options.CityAreaLevel),
          fPercent(options.SetProgress), fShowBytes(options.ShowBytes),
          fPollCancel(options.PollCancel), fState(state) {
        fAssemblerConfig.ignore_invalid_locations = true;
    }

    // Relations first, for the ids of their member ways; then ways, for the ids of their
    // nodes; then the nodes, whose house numbers are written as they come. The ways and the
    // relations kept are written after them, in the order they came.
    bool Run() {
        return ReadRelations() && ReadWays() && ReadNodes() && WriteWays() && WriteRelations();
    }

    void ReportPassedOver() {
        if (fShortWays.Count > 0)
            fState.PassedOverLines.push_back(
                PassedOverLine(fShortWays.Count, ShortWaysText, fShortWays.FirstIds));
        if (fUnassembled.Count > 0)
            fState.PassedOverLines.push_back(
                PassedOverLine(fUnassembled.Count, UnassembledText, fUnassembled.FirstIds));
    }

  private:
    static constexpr int Passes = 3;

    // One reading of the file for the objects of `types`, the pass-th of Passes (for the
    // progress); false when the front end stopped it.
    bool ReadPass(int pass, osmium::osm_entity_bits::type types) {
        osmium::io::Reader reader(fFile, types, osmium::io::read_meta::no, fPool);
        const uint64_t size = std::max<uint64_t>(reader.file_size(), 1);
        while (osmium::memory::Buffer buffer = reader.read()) {
            for (const osmium::memory::Item& item : buffer) {
                switch (item.type()) {
                case osmium::item_type::node:
                    TakeNode(static_cast<const osmium::Node&>(item));
                    break;
                case osmium::item_type::way:
                    TakeWay(static_cast<const osmium::Way&>(item));
                    break;
                case osmium::item_type::relation:
                    TakeRelation(static_cast<const osmium::Relation&>(item));
                    break;
                default:
                    break;
                }
            }
            const uint64_t done = std::min<uint64_t>(reader.offset(), size);
            ShowProgress((uint64_t(pass) * size + done) * 100 / (Passes * size));
            if (fShowBytes)
                fShowBytes({done, reader.file_size(), pass + 1, Passes});
            if (fPollCancel && fPollCancel())
                return false;
        }
        reader.close();
        return true;
    }

    // The relations kept, and the ids of their member ways and label nodes.
    bool ReadRelations() {
        if (!ReadPass(0, osmium::osm_entity_bits::relation))
            return false;
        fWantedWays.Seal();
        fLabelNodes.Seal();
        return true;
    }

    // The ways kept, their own and as members, and the ids of their nodes.
    bool ReadWays() {
        if (!ReadPass(1, osmium::osm_entity_bits::way))
            return false;
        fWantedWays.Clear();
        fLocationRequests.Seal();
        std::sort(fMemberWays.begin(), fMemberWays.end());
        return true;
    }

    // The locations of the kept ways' nodes and the tags of label nodes; house numbers of
    // nodes are written as they come.
    bool ReadNodes() {
        if (!ReadPass(2, osmium::osm_entity_bits::node))
            return false;
        fLocationRequests.Clear();
        fLabelNodes.Clear();
        return true;
    }

    void ShowProgress(uint64_t percent) { fPercent.Show(int32_t(std::min<uint64_t>(percent, 99))); }

    void TakeRelation(const osmium::Relation& relation) {
        const TOsmTags tags = TagsOf(relation.tags());
        TKeptRelation kept;
        kept.Kind = RelationOutlineKind(tags, fCityAreaLevel);
        int64_t labelNode = 0;
        bool fromLabel = false;
        if (kept.Kind == rkNone && MayTakePlaceFromLabel(tags, fCityAreaLevel)) {
            for (const osmium::RelationMember& member : relation.members()) {
                if (member.type() == osmium::item_type::node &&
                    std::string_view(member.role()) == "label") {
                    labelNode = member.ref();
                    fromLabel = true;
                    break;
                }
            }
        }
        if (kept.Kind == rkNone && !fromLabel && !tags.HouseNumber)
            return;
        if (tags.HouseNumber)
            kept.Label = AddLabel(tags.HouseNumber);
        kept.Id = relation.id();
        kept.MembersFrom = fRelationMembers.size();
        if (fromLabel) {
            fLabelNodes.Add(labelNode, uint32_t(fRelations.size()));
            if (tags.Population)
                kept.Population = PopulationValue(tags.Population);
        }
        for (const osmium::RelationMember& member : relation.members()) {
            if (member.type() != osmium::item_type::way)
                continue;
            const std::string_view role = member.role();
            fRelationMembers.push_back({member.ref(), role == "outer"   ? OuterRole
                                                      : role == "inner" ? InnerRole
                                                                        : uint8_t(0)});
            fWantedWays.Add(member.ref(), true);
        }
        kept.MemberCount = uint32_t(fRelationMembers.size() - kept.MembersFrom);
        fRelations.push_back(kept);
    }

    void TakeWay(const osmium::Way& way) {
        const TOsmTags tags = TagsOf(way.tags());
        const uint8_t kind = WayOutlineKind(tags, fCityAreaLevel);
        bool member = false;
        if (!fWantedWays.Empty())
            fWantedWays.Find(way.id(), [&member](bool) { member = true; });
        if (kind == rkNone && !tags.HouseNumber && !member)
            return;

        const osmium::WayNodeList& nodes = way.nodes();
        TKeptWay kept;
        kept.Id = way.id();
        kept.Kind = kind;
        if (tags.HouseNumber)
            kept.Label = AddLabel(tags.HouseNumber);
        kept.NodeCount = uint32_t(nodes.size());
        const bool closed = nodes.size() >= 2 && nodes.front().ref() == nodes.back().ref();
        const bool repeats = ListsANodeTwice(nodes, closed);
        kept.Closed = closed && !repeats;
        kept.Repeats = repeats;
        kept.FirstSlot = fLocations.size();
        for (uint32_t i = 0; i < kept.SlotCount(); ++i) {
            fLocationRequests.Add(nodes[i].ref(), fLocations.size());
            fLocations.push_back(UndefinedLocation);
        }
        if (repeats) {
            fRepeatingWays.push_back({fWays.size(), fNodeIds.size()});
            for (const osmium::NodeRef& node : nodes)
                fNodeIds.push_back(node.ref());
        }
        if (member)
            fMemberWays.push_back({way.id(), fWays.size()});
        fWays.push_back(kept);
    }

    // True when the way lists a node twice, apart from its last node closing it.
    bool ListsANodeTwice(const osmium::WayNodeList& nodes, bool closed) {
        fIdScratch.clear();
        for (size_t i = 0; i + (closed ? 1 : 0) < nodes.size(); ++i)
            fIdScratch.push_back(nodes[i].ref());
        std::sort(fIdScratch.begin(), fIdScratch.end());
        return std::adjacent_find(fIdScratch.begin(), fIdScratch.end()) != fIdScratch.end();
    }

    void TakeNode(const osmium::Node& node) {
        const TOsmLocation location = LocationOf(node.location());
        if (IsDefined(location))
            fLocationRequests.Find(node.id(), [&](uint64_t slot) { fLocations[slot] = location; });
        if (node.tags().empty())
            return;
        const TOsmTags tags = TagsOf(node.tags());
        if (!fLabelNodes.Empty())
            fLabelNodes.Find(node.id(), [&](uint32_t relation) { TakeLabel(relation, tags); });
        if (tags.HouseNumber && IsDefined(location)) {
            fLabel = fState.CodePage.FromUtf8(tags.HouseNumber);
            WriteHouseNumber(fLabel, location);
        }
    }

    // The label node of a boundary relation: its place makes the boundary a town area.
    void TakeLabel(uint32_t relationIndex, const TOsmTags& labelTags) {
        TKeptRelation& kept = fRelations[relationIndex];
        if (kept.Kind != rkNone)
            return; // the first label node decides
        kept.Kind = LabelledBoundaryKind(kept.Population, labelTags, fCityAreaLevel);
    }

    int32_t AddLabel(const char* utf8) {
        fLabels.push_back(fState.CodePage.FromUtf8(utf8));
        return int32_t(fLabels.size() - 1);
    }

    // The location of the way's i-th node, undefined when the file lacks the node.
    TOsmLocation NodeLocation(const TKeptWay& way, uint32_t i) const {
        if (way.Closed && i == way.NodeCount - 1)
            i = 0;
        return fLocations[way.FirstSlot + i];
    }

    // What tells the way's i-th node from its others: the node's id for a way that lists
    // a node twice, else where its location is kept (the first node's for a closing one).
    int64_t NodeKey(size_t wayIndex, uint32_t i) const {
        const TKeptWay& way = fWays[wayIndex];
        if (way.Repeats) {
            const auto found = std::lower_bound(
                fRepeatingWays.begin(), fRepeatingWays.end(), wayIndex,
                [](const TRepeatingWay& repeating, size_t index) { return repeating.Way < index; });
            return fNodeIds[found->NodesFrom + i];
        }
        return int64_t(way.FirstSlot) + (way.Closed && i == way.NodeCount - 1 ? 0 : int64_t(i));
    }

    bool WriteWays() {
        for (size_t index = 0; index < fWays.size(); ++index) {
            const TKeptWay& way = fWays[index];
            if (!way.Selected())
                continue;
            fRing.clear();
            fKeys.clear();
            for (uint32_t i = 0; i < way.NodeCount; ++i) {
                const TOsmLocation location = NodeLocation(way, i);
                if (IsDefined(location)) {
                    fRing.push_back(location);
                    fKeys.push_back(NodeKey(index, i));
                }
            }
            // The number stands at the mean of the nodes as the way lists them, taken
            // before the outline closes the ring.
            const std::optional<TOsmLocation> position = MeanLocation(fRing);
            bool passedOver = false;
            if (way.Kind != rkNone) {
                if (CountDistinct(fKeys) >= 3) {
                    if (fKeys.front() != fKeys.back())
                        fRing.push_back(fRing.front());
                    const std::span<const TOsmLocation> rings[] = {fRing};
                    WriteOutline({"way", way.Id}, way.Kind, rings);
                } else {
                    passedOver = true;
                }
            }
            if (way.Label >= 0) {
                if (position)
                    WriteHouseNumber(fLabels[size_t(way.Label)], *position);
                else
                    passedOver = true;
            }
            if (passedOver)
                fShortWays.Add(way.Id);
            if (fPollCancel && fPollCancel())
                return false;
        }
        return true;
    }

    size_t CountDistinct(const std::vector<int64_t>& keys) {
        fIdScratch.assign(keys.begin(), keys.end());
        std::sort(fIdScratch.begin(), fIdScratch.end());
        return size_t(std::unique(fIdScratch.begin(), fIdScratch.end()) - fIdScratch.begin());
    }

    bool WriteRelations() {
        for (const TKeptRelation& kept : fRelations) {
            if (kept.Kind == rkNone && kept.Label < 0)
                continue; // a boundary that its label node did not make a town area
            const osmium::Area* area = Assemble(kept);
            if (!area) {
                fUnassembled.Add(kept.Id);
            } else {
                if (kept.Kind != rkNone)
                    for (const osmium::OuterRing& outer : area->outer_rings())
                        WriteArea(*area, outer, kept.Id, kept.Kind);
                if (kept.Label >= 0) {
                    fRing.clear();
                    for (const osmium::NodeRef& node : *area->outer_rings().begin())
                        fRing.push_back(LocationOf(node.location()));
                    if (const auto position = MeanLocation(fRing))
                        WriteHouseNumber(fLabels[size_t(kept.Label)], *position);
                }
            }
            if (fPollCancel && fPollCancel())
                return false;
        }
        return true;
    }

    // One outer ring of an area with its inner rings, as one outline.
    void WriteArea(const osmium::Area& area, const osmium::OuterRing& outer, int64_t id,
                   uint8_t kind) {
        fAreaRings.clear();
        fRingSpans.clear();
        const auto addRing = [this](const osmium::NodeRefList& ring) {
            const size_t start = fAreaRings.size();
            for (const osmium::NodeRef& node : ring)
                fAreaRings.push_back(LocationOf(node.location()));
            fRingSpans.emplace_back(start, fAreaRings.size());
        };
        addRing(outer);
        for (const osmium::InnerRing& inner : area.inner_rings(outer))
            addRing(inner);
        std::vector<std::span<const TOsmLocation>> rings;
        rings.reserve(fRingSpans.size());
        for (const auto& [from, to] : fRingSpans)
            rings.emplace_back(fAreaRings.data() + from, to - from);
        WriteOutline({"relation", id}, kind, rings);
    }

    // The relation's area from the member ways that the file holds, or nullptr when they
    // give no outer ring. The assembler sees a relation of those members alone.
    const osmium::Area* Assemble(const TKeptRelation& kept) {
        fScratch.clear();
        fMemberIndexes.clear();
        {
            osmium::builder::RelationBuilder builder(fScratch);
            builder.set_id(kept.Id);
            osmium::builder::RelationMemberListBuilder members(builder);
            for (uint32_t m = 0; m < kept.MemberCount; ++m) {
                const TRelationMember& member = fRelationMembers[kept.MembersFrom + m];
                const auto found = std::lower_bound(fMemberWays.begin(), fMemberWays.end(),
                                                    TMemberWay{member.WayId, 0});
                if (found == fMemberWays.end() || found->Id != member.WayId)
                    continue; // not in the file
                members.add_member(osmium::item_type::way, member.WayId,
                                   member.Role == OuterRole   ? "outer"
                                   : member.Role == InnerRole ? "inner"
                                                              : "");
                fMemberIndexes.push_back(found->Index);
            }
        }
        fScratch.commit();
        if (fMemberIndexes.empty())
            return nullptr;
        std::vector<size_t> wayOffsets;
        wayOffsets.reserve(fMemberIndexes.size());
        for (const size_t index : fMemberIndexes) {
            const TKeptWay& way = fWays[index];
            wayOffsets.push_back(fScratch.committed());
            {
                osmium::builder::WayBuilder builder(fScratch);
                builder.set_id(way.Id);
                osmium::builder::WayNodeListBuilder nodes(builder);
                // The assembler goes by locations; node ids only name nodes in its reports.
                for (uint32_t i = 0; i < way.NodeCount; ++i) {
                    const TOsmLocation location = NodeLocation(way, i);
                    nodes.add_node_ref(osmium::NodeRef(NodeKey(index, i),
                                                       osmium::Location(location.X, location.Y)));
                }
            }
            fScratch.commit();
        }
        // The buffer has stopped growing: now its objects stay where they are.
        std::vector<const osmium::Way*> ways;
        ways.reserve(wayOffsets.size());
        for (const size_t offset : wayOffsets)
            ways.push_back(&fScratch.get<osmium::Way>(offset));
        fAreaBuffer.clear();
        osmium::area::Assembler assembler(fAssemblerConfig);
        if (!assembler(fScratch.get<osmium::Relation>(0), ways, fAreaBuffer) ||
            fAreaBuffer.committed() == 0)
            return nullptr;
        const auto& area = fAreaBuffer.get<osmium::Area>(0);
        if (area.outer_rings().empty())
            return nullptr;
        return &area;
    }

    // The outline of one object, as a "[POLYGON]" section with these rings would give it:
    // every point of its first MaxRings rings widens the bounds, rings past the last slot
    // are passed over as ring lines past it are.
    void WriteOutline(const TSectionName& name, uint8_t kind,
                      std::span<const std::span<const TOsmLocation>> rings) {
        fOutlinePoints.clear();
        fOutlineEnds.clear();
        for (const auto& ring : rings) {
            if (fOutlineEnds.size() == size_t(MaxRings))
                break;
            for (const TOsmLocation location : ring) {
                const TMapPoint point = MapPointOf(location);
                fOutlinePoints.push_back(point);
                fState.AddPoint(point);
            }
            fOutlineEnds.push_back(fOutlinePoints.size());
        }
        quarn::WriteOutline({fOutlinePoints, fOutlineEnds, 0}, kind, name, fState);
    }

    // A house number, as a "[POI]" section with this label and one point would give it.
    void WriteHouseNumber(const std::string& label, TOsmLocation location) {
        const TMapPoint point = MapPointOf(location);
        fState.AddPoint(point);
        quarn::WriteHouseNumber(point, label, fState);
    }

    const osmium::io::File fFile;
    // libosmium's own pool leaves two processors to the reading and the calling threads,
    // which leaves a single decoder on a two-processor machine. Here the calling thread
    // has little to do while the blocks are decompressed, so every processor decodes:
    // on two, a file is read in 0.63 of the time.
    osmium::thread::Pool fPool{int(std::max(2u, std::thread::hardware_concurrency()))};
    const int32_t fCityAreaLevel;
    TPercentFeed fPercent;
    const TShowBytes& fShowBytes;
    const TPollCancel& fPollCancel;
    TFileCompileState& fState;

    std::vector<TKeptRelation> fRelations;
    TLargeArray<TRelationMember> fRelationMembers;
    TOsmIdTable<bool> fWantedWays;           // member ways of kept relations
    TOsmIdTable<uint32_t> fLabelNodes;       // label nodes of boundaries, by relation
    TOsmIdTable<uint64_t> fLocationRequests; // the nodes of kept ways, by slot
    // The tables that grow with the selected objects; the largest, the location requests,
    // is given back once the nodes are read.
    TLargeArray<TKeptWay> fWays;
    TLargeArray<TMemberWay> fMemberWays; // sorted once the ways are read
    TLargeArray<TOsmLocation> fLocations;
    std::vector<TRepeatingWay> fRepeatingWays;
    TLargeArray<int64_t> fNodeIds; // of the repeating ways
    std::vector<std::string> fLabels;

    TPassedOver fShortWays;
    TPassedOver fUnassembled;

    osmium::area::AssemblerConfig fAssemblerConfig;
    osmium::memory::Buffer fScratch{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    osmium::memory::Buffer fAreaBuffer{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    std::vector<size_t> fMemberIndexes;
    std::vector<int64_t> fIdScratch;
    std::vector<int64_t> fKeys;
    std::vector<TOsmLocation> fRing;
    std::vector<TOsmLocation> fAreaRings;
    std::vector<std::pair<size_t, size_t>> fRingSpans;
    std::vector<TMapPoint> fOutlinePoints; // of the outline being written, reused
    std::vector<size_t> fOutlineEnds;
    std::string fLabel;
};

} // namespace

bool CompileOsmFile(const std::string& path, std::string_view format, TMemoryStream& buffer,
                    TFileCompileState& state, const TFileCompileOptions& options) {
    state.StartFileIn(buffer, options.ReportLine);
    // The file is read once for each pass, so it must be a regular file (a FIFO would give
    // its data to the first pass alone and leave the second waiting); opening it here also
    // names it in the words every input's failures use.
    const TInputFile regularFile(path);
    try {
        TOsmCompilation compilation(path, format, options, state);
        if (!compilation.Run())
            return false;
        compilation.ReportPassedOver();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::system_error&) {
        throw; // the system refused to open or read the file; the message names it
    } catch (const TQuarnError&) {
        throw;
    } catch (const std::exception& e) {
        // libosmium's errors of the data: a broken PBF block, XML, compression. Its OPL
        // errors count lines from 0 and leave out empty ones, and a coordinate of the wrong
        // form names no line: the file is read again to name the line as people count.
        if (format == "opl") {
            if (const std::optional<std::string> failure = FirstOplError(path))
                throw TMapFileError(path + ": " + *failure);
        }
        throw TMapFileError(path + ": " + e.what());
    }
    state.EndFile();
    return true;
}

} // namespace quarn
