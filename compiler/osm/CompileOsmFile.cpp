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
#include "compiler/osm/OsmSpill.h"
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
#include <compare>
#include <cstring>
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
// records, as it stands in the stream of kept ways: this, its label's bytes, and the ids
// of its nodes for a way that lists a node twice. Its nodes' locations have the next
// SlotCount() slots, so a way's first slot is the sum of the slots of the ways before it.
// Kept ways are as many as the selected ones, so every byte counts.
struct TKeptWay {
    int64_t Id = 0;
    uint32_t NodeCount = 0; // as the way lists them
    uint32_t LabelBytes = 0;
    uint8_t Kind = rkNone;
    uint8_t Flags = 0;

    // It has a house number (of LabelBytes bytes, in the code page).
    static constexpr uint8_t Labelled = 1;
    // The last node is the first again and has no slot of its own; set only for ways that
    // list no other node twice.
    static constexpr uint8_t Closed = 2;
    // The way lists a node twice apart from closing itself, so its nodes are told apart by
    // their ids, which follow the label; the nodes of the others by position.
    static constexpr uint8_t Repeats = 4;
    // A member of a kept relation: its nodes are kept for the assembler.
    static constexpr uint8_t Member = 8;

    bool Has(uint8_t flag) const { return (Flags & flag) != 0; }
    uint32_t SlotCount() const { return NodeCount - (Has(Closed) ? 1 : 0); }
    /// Compiled as a way; else kept only as a relation's member.
    bool Selected() const { return Kind != rkNone || Has(Labelled); }
};
static_assert(sizeof(TKeptWay) == 24);

// A way member of a kept relation, with what its role says to the assembler.
struct TRelationMember {
    int64_t WayId;
    uint8_t Role; // OuterRole, InnerRole or another
};
constexpr uint8_t OuterRole = 1;
constexpr uint8_t InnerRole = 2;

// A relation kept from the first pass to the writing of the records. Its way members
// follow those of the relations before it in the stream of members.
struct TKeptRelation {
    int64_t Id = 0;
    uint32_t MemberCount = 0;
    int32_t Label = -1;
    uint8_t Kind = rkNone;
    // A later copy of a relation that the file lists twice: never compiled.
    bool Dropped = false;
    // An administrative boundary's own population, for its label node to go with.
    std::optional<uint64_t> Population;
};

// A way member of a kept relation that the file holds: its place in the stream of
// relation members, and the number of its nodes' copy for the assembler among those of
// the member ways. Sorted by place, they are read alongside the members.
struct TMemberWay {
    int64_t Place;
    uint64_t Ordinal;
    int64_t Key() const { return Place; }
    friend auto operator<=>(const TMemberWay&, const TMemberWay&) = default; // Place, Ordinal
};

// A kept way's id and its number among the kept ways.
struct TWayNumber {
    int64_t Id;
    uint64_t Index;
    int64_t Key() const { return Id; }
    friend auto operator<=>(const TWayNumber&, const TWayNumber&) = default; // Id, Index
};

// A node's location, and its number among those gathered in its run: the merge gives the
// copies of a node in the order they came.
struct TNodeLocation {
    int64_t Id;
    uint32_t Number;
    TOsmLocation Location;
    int64_t Key() const { return Id; }
    friend bool operator<(const TNodeLocation& a, const TNodeLocation& b) {
        return a.Id < b.Id || (a.Id == b.Id && a.Number < b.Number);
    }
};

// A node of a member way as the assembler gets it.
struct TMemberNode {
    int64_t Key;
    TOsmLocation Location;
};

// The locations of the kept ways' nodes, by slot: set while the nodes are read, in the
// order they come, and read in the order of the slots. In memory, an array of the slots;
// past the memory given, runs of (slot, location) sorted by slot, merged as they are read.
// A slot set twice (a node the file lists twice) keeps the later location.
class TSlotLocations {
  public:
    explicit TSlotLocations(uint64_t memoryBytes)
        : fLimit(memoryBytes / sizeof(TOsmLocation)), fRuns(memoryBytes, uint64_t(1) << 24) {}

    // Slots are added as the ways are read, none with a location yet.
    void AddSlots(uint64_t count) {
        fCount += count;
        if (fSpilled)
            return;
        if (fCount > fLimit) {
            fSpilled = true;
            fArray.Release();
            fRuns.WriteSortedRun(); // makes the file: the runs come with the nodes
            return;
        }
        fArray.resize_for_overwrite(fCount);
        std::fill(fArray.end() - count, fArray.end(), UndefinedLocation);
    }
    uint64_t Count() const { return fCount; }
    bool Spilled() const { return fSpilled; }

    void Set(uint64_t slot, TOsmLocation location) {
        if (!fSpilled) {
            fArray[slot] = location;
            return;
        }
        // Within a run the entries are numbered, so that a slot set twice keeps its last.
        TLargeArray<TEntry>& entries = fRuns.Entries();
        entries.push_back({int64_t(slot << 24 | entries.size()), location});
        if (fRuns.Full())
            WriteRun();
    }

    // Ends the setting; the reading starts at slot 0.
    void Seal() {
        if (!fSpilled)
            return;
        WriteRun();
        fRuns.Seal();
    }

    // The location of `slot`, undefined when no node gave it; in the order of the slots.
    TOsmLocation Get(uint64_t slot) {
        if (!fSpilled)
            return fArray[slot];
        TOsmLocation location = UndefinedLocation;
        fRuns.SkipTo(int64_t(slot << 24));
        while (const TEntry* head = fRuns.Head()) {
            if (uint64_t(head->SlotKey) >> 24 != slot)
                break;
            location = head->Location;
            fRuns.Pop();
        }
        return location;
    }

    void Release() {
        fArray.Release();
        fRuns.Release();
    }

  private:
    struct TEntry {
        int64_t SlotKey; // the slot, then its number in the run (the run's once written)
        TOsmLocation Location;
        int64_t Key() const { return SlotKey; }
        friend bool operator<(const TEntry& a, const TEntry& b) { return a.SlotKey < b.SlotKey; }
    };

    // Sorts the entries, keeps the last of each slot, and numbers them with the run: the
    // merge then takes the runs of one slot in the order they were written.
    void WriteRun() {
        TLargeArray<TEntry>& entries = fRuns.Entries();
        std::sort(entries.begin(), entries.end());
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint64_t slot = uint64_t(entries[i].SlotKey) >> 24;
            if (i + 1 < entries.size() && uint64_t(entries[i + 1].SlotKey) >> 24 == slot)
                continue;
            entries[kept++] = {int64_t(slot << 24 | fRuns.RunCount()), entries[i].Location};
        }
        entries.resize_for_overwrite(kept);
        fRuns.WriteSortedRun();
    }

    uint64_t fLimit;
    uint64_t fCount = 0;
    bool fSpilled = false;
    TLargeArray<TOsmLocation> fArray;
    TSortedRuns<TEntry> fRuns;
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
          fPollCancel(options.PollCancel), fTakeRecords(options.TakeRecords), fState(state),
          fMemory(options.MaxMemory), fRelationMembers(fMemory.Share(0.05)),
          fWantedWays(fMemory.Share(0.10)), fMemberWays(fMemory.Share(0.10)),
          fLocationRequests(fMemory.Share(0.35)), fWays(fMemory.Share(0.10)),
          fLocations(fMemory.Share(0.25)), fNodesToJoin(fMemory.Share(0.10)),
          fMemberNodes(fMemory.Share(0.10)) {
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
        if (fListedTwice.Count > 0)
            fState.PassedOverLines.push_back(
                PassedOverLine(fListedTwice.Count, ListedTwiceText, fListedTwice.FirstIds));
    }

  private:
    static constexpr int Passes = 3;
    // The compile buffer is handed on (quarnc's store) past this many bytes.
    static constexpr uint64_t TakeRecordsBytes = uint64_t(4) << 20;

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
        if (fRelationsUnsorted)
            DropLaterRelationCopies();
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
        fMemberWays.Seal();
        if (fWaysUnsorted)
            FindLaterWayCopies();
        return true;
    }

    // The locations of the kept ways' nodes and the tags of label nodes; house numbers of
    // nodes are written as they come.
    bool ReadNodes() {
        if (!ReadPass(2, osmium::osm_entity_bits::node))
            return false;
        if (fJoinNodes)
            JoinNodes();
        fLocationRequests.Clear();
        fLabelNodes.Clear();
        return true;
    }

    void ShowProgress(uint64_t percent) { fPercent.Show(int32_t(std::min<uint64_t>(percent, 99))); }

    // A relation, way or node of the id of the one before is a second copy. A file sorted
    // by id lists copies next to each other; in one that is not, the copies of kept ways
    // and relations are found once the pass is over.
    bool ListedAgain(int64_t id, int64_t& lastId, bool& unsorted) {
        if (id == lastId) {
            fListedTwice.Add(id);
            return true;
        }
        if (id < lastId)
            unsorted = true;
        lastId = id;
        return false;
    }

    void TakeRelation(const osmium::Relation& relation) {
        if (ListedAgain(relation.id(), fLastRelationId, fRelationsUnsorted))
            return;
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
        if (tags.HouseNumber) {
            fRelationLabels.push_back(fState.CodePage.FromUtf8(tags.HouseNumber));
            kept.Label = int32_t(fRelationLabels.size() - 1);
        }
        kept.Id = relation.id();
        if (fromLabel) {
            fLabelNodes.Add(labelNode, uint32_t(fRelations.size()));
            if (tags.Population)
                kept.Population = PopulationValue(tags.Population);
        }
        for (const osmium::RelationMember& member : relation.members()) {
            if (member.type() != osmium::item_type::way)
                continue;
            const std::string_view role = member.role();
            fRelationMembers.AppendValue(TRelationMember{member.ref(), role == "outer" ? OuterRole
                                                                       : role == "inner"
                                                                           ? InnerRole
                                                                           : uint8_t(0)});
            fWantedWays.Add(member.ref(), fMemberPlaces++);
            ++kept.MemberCount;
        }
        fRelations.push_back(kept);
    }

    // In a file not sorted by id: the later copies of kept relations are dropped.
    void DropLaterRelationCopies() {
        std::vector<std::pair<int64_t, size_t>> order;
        order.reserve(fRelations.size());
        for (size_t i = 0; i < fRelations.size(); ++i)
            order.emplace_back(fRelations[i].Id, i);
        std::sort(order.begin(), order.end());
        for (size_t i = 1; i < order.size(); ++i) {
            if (order[i].first != order[i - 1].first)
                continue;
            TKeptRelation& later = fRelations[order[i].second];
            later.Dropped = true;
            later.Kind = rkNone;
            later.Label = -1;
            fListedTwice.Add(later.Id);
        }
    }

    void TakeWay(const osmium::Way& way) {
        if (ListedAgain(way.id(), fLastWayId, fWaysUnsorted))
            return;
        const TOsmTags tags = TagsOf(way.tags());
        const uint8_t kind = WayOutlineKind(tags, fCityAreaLevel);
        bool member = false;
        if (!fWantedWays.Empty())
            fWantedWays.Find(way.id(), [&](uint64_t place) {
                member = true;
                fMemberWays.Add({int64_t(place), fMemberCount});
            });
        if (kind == rkNone && !tags.HouseNumber && !member)
            return;

        const osmium::WayNodeList& nodes = way.nodes();
        TKeptWay kept;
        kept.Id = way.id();
        kept.Kind = kind;
        if (tags.HouseNumber) {
            fLabel = fState.CodePage.FromUtf8(tags.HouseNumber);
            kept.Flags |= TKeptWay::Labelled;
            kept.LabelBytes = uint32_t(fLabel.size());
        }
        kept.NodeCount = uint32_t(nodes.size());
        const bool closed = nodes.size() >= 2 && nodes.front().ref() == nodes.back().ref();
        const bool repeats = ListsANodeTwice(nodes, closed);
        if (closed && !repeats)
            kept.Flags |= TKeptWay::Closed;
        if (repeats)
            kept.Flags |= TKeptWay::Repeats;
        if (member) {
            kept.Flags |= TKeptWay::Member;
            ++fMemberCount;
        }
        const uint64_t firstSlot = fLocations.Count();
        for (uint32_t i = 0; i < kept.SlotCount(); ++i)
            fLocationRequests.Add(nodes[i].ref(), firstSlot + i);
        fLocations.AddSlots(kept.SlotCount());
        fWays.AppendValue(kept);
        if (kept.Has(TKeptWay::Labelled))
            fWays.Append(fLabel.data(), fLabel.size());
        if (repeats)
            for (const osmium::NodeRef& node : nodes)
                fWays.AppendValue(int64_t(node.ref()));
        ++fWayCount;
    }

    // True when the way lists a node twice, apart from its last node closing it.
    bool ListsANodeTwice(const osmium::WayNodeList& nodes, bool closed) {
        fIdScratch.clear();
        for (size_t i = 0; i + (closed ? 1 : 0) < nodes.size(); ++i)
            fIdScratch.push_back(nodes[i].ref());
        std::sort(fIdScratch.begin(), fIdScratch.end());
        return std::adjacent_find(fIdScratch.begin(), fIdScratch.end()) != fIdScratch.end();
    }

    // In a file not sorted by id: the later copies of kept ways, found by a reading of the
    // kept ways in sorted runs of (id, number), are not compiled.
    void FindLaterWayCopies() {
        using TEntry = TWayNumber;
        TSortedRuns<TEntry> order(fMemory.Share(0.10));
        fWays.StartReading();
        for (uint64_t index = 0; index < fWayCount; ++index) {
            const TKeptWay way = ReadKeptWay();
            order.Add({way.Id, index});
        }
        order.Seal();
        const auto take = [&](const TEntry& entry, TEntry& before, bool& any) {
            if (any && entry.Id == before.Id) {
                fDroppedWays.push_back(entry.Index);
                fListedTwice.Add(entry.Id);
            }
            before = entry;
            any = true;
        };
        TEntry before{};
        bool any = false;
        if (order.Spilled()) {
            for (const TEntry* head; (head = order.Head()) != nullptr; order.Pop())
                take(*head, before, any);
        } else {
            for (const TEntry& entry : order.Entries())
                take(entry, before, any);
        }
        std::sort(fDroppedWays.begin(), fDroppedWays.end());
        fWays.StartReading();
    }

    // The next way of the stream of kept ways, its label into fLabel and, for a way that
    // lists a node twice, its node ids into fNodeIds.
    TKeptWay ReadKeptWay() {
        const auto way = fWays.ReadValue<TKeptWay>();
        fLabel.resize(way.LabelBytes);
        if (way.LabelBytes > 0)
            fWays.Read(fLabel.data(), way.LabelBytes);
        if (way.Has(TKeptWay::Repeats)) {
            fNodeIds.resize(way.NodeCount);
            fWays.Read(fNodeIds.data(), fNodeIds.size() * sizeof(int64_t));
        }
        return way;
    }

    void TakeNode(const osmium::Node& node) {
        // Behind a node that came before it: such a node is joined with the requests once
        // the pass is over, and the nodes that go on upwards are looked up as they come,
        // so that the lookups only ever move forward.
        const bool behind = node.id() < fHighestNodeId;
        fHighestNodeId = std::max(fHighestNodeId, node.id());
        // A node listed twice is counted, and compiled as before: its later location is
        // the one its ways take.
        ListedAgain(node.id(), fLastNodeId, fNodesUnsorted);
        const TOsmLocation location = LocationOf(node.location());
        if (IsDefined(location)) {
            // Sorting the nodes that come behind costs less than a search of the requests
            // for each, which misses the caches in memory and reads every run on disk. A
            // copy of a node behind is behind too, so the later location still wins.
            if (behind) {
                fJoinNodes = true;
                fNodesToJoin.Add({node.id(), uint32_t(fNodesToJoin.Entries().size()), location});
            } else
                fLocationRequests.Find(node.id(),
                                       [&](uint64_t slot) { fLocations.Set(slot, location); });
        }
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

    // The nodes that came behind, in id order (a node listed twice in the order of the
    // file), against the requests.
    void JoinNodes() {
        fNodesToJoin.Seal();
        const auto take = [this](const TNodeLocation& node) {
            fLocationRequests.Find(node.Id,
                                   [&](uint64_t slot) { fLocations.Set(slot, node.Location); });
        };
        if (fNodesToJoin.Spilled()) {
            for (const TNodeLocation* head; (head = fNodesToJoin.Head()) != nullptr;
                 fNodesToJoin.Pop())
                take(*head);
        } else {
            for (const TNodeLocation& node : fNodesToJoin.Entries())
                take(node);
        }
        fNodesToJoin.Release();
    }

    // The label node of a boundary relation: its place makes the boundary a town area.
    void TakeLabel(uint32_t relationIndex, const TOsmTags& labelTags) {
        TKeptRelation& kept = fRelations[relationIndex];
        if (kept.Kind != rkNone || kept.Dropped)
            return; // the first label node decides
        kept.Kind = LabelledBoundaryKind(kept.Population, labelTags, fCityAreaLevel);
    }

    // The location of the way's i-th node, undefined when the file lacks the node; the
    // way's slots are in fWayLocations.
    TOsmLocation NodeLocation(const TKeptWay& way, uint32_t i) const {
        if (way.Has(TKeptWay::Closed) && i == way.NodeCount - 1)
            i = 0;
        return fWayLocations[i];
    }

    // What tells the way's i-th node from its others: the node's id for a way that lists
    // a node twice, else where its location is kept (the first node's for a closing one).
    int64_t NodeKey(const TKeptWay& way, uint64_t firstSlot, uint32_t i) const {
        if (way.Has(TKeptWay::Repeats))
            return fNodeIds[i];
        return int64_t(firstSlot) +
               (way.Has(TKeptWay::Closed) && i == way.NodeCount - 1 ? 0 : int64_t(i));
    }

    bool WriteWays() {
        fLocations.Seal();
        fWays.StartReading();
        uint64_t firstSlot = 0;
        size_t dropped = 0;
        for (uint64_t index = 0; index < fWayCount; ++index) {
            const TKeptWay way = ReadKeptWay();
            fWayLocations.resize(way.SlotCount());
            for (uint32_t i = 0; i < way.SlotCount(); ++i)
                fWayLocations[i] = fLocations.Get(firstSlot + i);
            if (way.Has(TKeptWay::Member))
                KeepMemberNodes(way, firstSlot);
            const bool copy = dropped < fDroppedWays.size() && fDroppedWays[dropped] == index;
            if (copy)
                ++dropped;
            if (way.Selected() && !copy && !WriteWay(way, firstSlot))
                return false;
            firstSlot += way.SlotCount();
        }
        fWays.Release();
        fLocations.Release();
        fMemberOffsets.push_back(fMemberNodes.Seal()); // the end of the last

        return true;
    }

    bool WriteWay(const TKeptWay& way, uint64_t firstSlot) {
        fRing.clear();
        fKeys.clear();
        for (uint32_t i = 0; i < way.NodeCount; ++i) {
            const TOsmLocation location = NodeLocation(way, i);
            if (IsDefined(location)) {
                fRing.push_back(location);
                fKeys.push_back(NodeKey(way, firstSlot, i));
            }
        }
        // The number stands at the mean of the nodes as the way lists them, taken before
        // the outline closes the ring.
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
        if (way.Has(TKeptWay::Labelled)) {
            if (position)
                WriteHouseNumber(fLabel, *position);
            else
                passedOver = true;
        }
        if (passedOver)
            fShortWays.Add(way.Id);
        return !(fPollCancel && fPollCancel());
    }

    // A member way's nodes as the assembler takes them: (key, location) for every node it
    // lists, after its id and count.
    void KeepMemberNodes(const TKeptWay& way, uint64_t firstSlot) {
        fMemberOffsets.push_back(fMemberNodes.Append(&way.Id, sizeof way.Id));
        fMemberNodes.Append(&way.NodeCount, sizeof way.NodeCount);
        fMemberScratch.resize(way.NodeCount);
        for (uint32_t i = 0; i < way.NodeCount; ++i)
            fMemberScratch[i] = {NodeKey(way, firstSlot, i), NodeLocation(way, i)};
        fMemberNodes.Append(fMemberScratch.data(), fMemberScratch.size() * sizeof(TMemberNode));
    }

    size_t CountDistinct(const std::vector<int64_t>& keys) {
        fIdScratch.assign(keys.begin(), keys.end());
        std::sort(fIdScratch.begin(), fIdScratch.end());
        return size_t(std::unique(fIdScratch.begin(), fIdScratch.end()) - fIdScratch.begin());
    }

    bool WriteRelations() {
        fRelationMembers.StartReading();
        uint64_t place = 0;
        size_t next = 0; // in fMemberWays, when in memory
        for (const TKeptRelation& kept : fRelations) {
            fMembers.resize(kept.MemberCount);
            fMemberOrdinalOf.resize(kept.MemberCount);
            for (uint32_t m = 0; m < kept.MemberCount; ++m, ++place) {
                fMembers[m] = fRelationMembers.ReadValue<TRelationMember>();
                fMemberOrdinalOf[m] = MemberOrdinalAt(place, next);
            }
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
                        WriteHouseNumber(fRelationLabels[size_t(kept.Label)], *position);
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

    // The nodes' copy of the way member at `place` of the stream of members, or none when
    // the file lacks the way; of a way the file lists twice, the first copy's.
    std::optional<uint64_t> MemberOrdinalAt(uint64_t place, size_t& next) {
        std::optional<uint64_t> ordinal;
        const auto take = [&](const TMemberWay& way) {
            if (uint64_t(way.Place) != place)
                return false;
            if (!ordinal)
                ordinal = way.Ordinal;
            return true;
        };
        if (fMemberWays.Spilled()) {
            while (const TMemberWay* head = fMemberWays.Head()) {
                if (!take(*head))
                    break;
                fMemberWays.Pop();
            }
        } else {
            const TLargeArray<TMemberWay>& ways = fMemberWays.Entries();
            while (next < ways.size() && take(ways[next]))
                ++next;
        }
        return ordinal;
    }

    // The relation's area from the member ways that the file holds (fMembers), or nullptr
    // when they give no outer ring. The assembler sees a relation of those members alone.
    const osmium::Area* Assemble(const TKeptRelation& kept) {
        fScratch.clear();
        fMemberOrdinals.clear();
        {
            osmium::builder::RelationBuilder builder(fScratch);
            builder.set_id(kept.Id);
            osmium::builder::RelationMemberListBuilder members(builder);
            for (size_t m = 0; m < fMembers.size(); ++m) {
                if (!fMemberOrdinalOf[m])
                    continue; // not in the file
                const TRelationMember& member = fMembers[m];
                members.add_member(osmium::item_type::way, member.WayId,
                                   member.Role == OuterRole   ? "outer"
                                   : member.Role == InnerRole ? "inner"
                                                              : "");
                fMemberOrdinals.push_back(*fMemberOrdinalOf[m]);
            }
        }
        fScratch.commit();
        if (fMemberOrdinals.empty())
            return nullptr;
        std::vector<size_t> wayOffsets;
        wayOffsets.reserve(fMemberOrdinals.size());
        for (const uint64_t ordinal : fMemberOrdinals) {
            // One read for the way: on disk, each is a call to the system.
            const uint64_t at = fMemberOffsets[ordinal];
            fMemberBytes.resize(size_t(fMemberOffsets[ordinal + 1] - at));
            fMemberNodes.Read(fMemberBytes.data(), fMemberBytes.size(), at);
            int64_t id = 0;
            uint32_t count = 0;
            std::memcpy(&id, fMemberBytes.data(), sizeof id);
            std::memcpy(&count, fMemberBytes.data() + sizeof id, sizeof count);
            fMemberScratch.resize(count);
            std::memcpy(fMemberScratch.data(), fMemberBytes.data() + sizeof id + sizeof count,
                        count * sizeof(TMemberNode));
            wayOffsets.push_back(fScratch.committed());
            {
                osmium::builder::WayBuilder builder(fScratch);
                builder.set_id(id);
                osmium::builder::WayNodeListBuilder nodes(builder);
                // The assembler goes by locations; node ids only name nodes in its reports.
                for (const TMemberNode& node : fMemberScratch)
                    nodes.add_node_ref(osmium::NodeRef(
                        node.Key, osmium::Location(node.Location.X, node.Location.Y)));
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
        TakeRecords();
    }

    // A house number, as a "[POI]" section with this label and one point would give it.
    void WriteHouseNumber(const std::string& label, TOsmLocation location) {
        const TMapPoint point = MapPointOf(location);
        fState.AddPoint(point);
        quarn::WriteHouseNumber(point, label, fState);
        TakeRecords();
    }

    // The records so far go to the front end (quarnc's store) once they are many, so the
    // compile buffer does not grow with the output.
    void TakeRecords() {
        if (fTakeRecords && fState.Buffer->Size() >= TakeRecordsBytes)
            fTakeRecords(*fState.Buffer);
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
    const TTakeRecords& fTakeRecords;
    TFileCompileState& fState;
    const TOsmMemory fMemory;

    // The tables that grow with the selected objects, each within its share of the memory
    // and on disk past it; the largest, the location requests, is given back once the nodes
    // are read.
    TLargeArray<TKeptRelation> fRelations;
    std::vector<std::string> fRelationLabels; // house numbers of relations, in the code page
    TSpillStream fRelationMembers;            // of the kept relations, in their order
    TOsmIdTable<uint64_t> fWantedWays;        // member ways of kept relations, by place
    uint64_t fMemberPlaces = 0;               // way members of kept relations so far
    TSortedRuns<TMemberWay> fMemberWays;      // sorted once the ways are read
    TOsmIdTable<uint32_t> fLabelNodes;        // label nodes of boundaries, by relation
    TOsmIdTable<uint64_t> fLocationRequests;  // the nodes of kept ways, by slot
    TSpillStream fWays;                       // the kept ways, in file order
    uint64_t fWayCount = 0;
    TSlotLocations fLocations;
    bool fJoinNodes = false; // nodes came behind: joined after their pass
    int64_t fHighestNodeId = INT64_MIN;
    TSortedRuns<TNodeLocation> fNodesToJoin;
    uint64_t fMemberCount = 0;
    TSpillBlob fMemberNodes;              // the member ways' nodes for the assembler
    TLargeArray<uint64_t> fMemberOffsets; // in fMemberNodes, by member ordinal
    std::vector<uint64_t> fDroppedWays;   // later copies of kept ways, by number

    // What tells a second copy of an object: the id of the one before, of its kind.
    int64_t fLastRelationId = INT64_MIN, fLastWayId = INT64_MIN, fLastNodeId = INT64_MIN;
    bool fRelationsUnsorted = false, fWaysUnsorted = false, fNodesUnsorted = false;

    TPassedOver fShortWays;
    TPassedOver fUnassembled;
    TPassedOver fListedTwice;

    osmium::area::AssemblerConfig fAssemblerConfig;
    osmium::memory::Buffer fScratch{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    osmium::memory::Buffer fAreaBuffer{1 << 16, osmium::memory::Buffer::auto_grow::yes};
    std::vector<TRelationMember> fMembers; // of the relation being written
    std::vector<uint64_t> fMemberOrdinals;
    std::vector<std::optional<uint64_t>> fMemberOrdinalOf; // of fMembers
    std::vector<TMemberNode> fMemberScratch;
    std::vector<uint8_t> fMemberBytes;
    std::vector<TOsmLocation> fWayLocations; // of the way being written, by slot
    std::vector<int64_t> fNodeIds;           // of the way being written, when it repeats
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
