/*
 * Walks a compiled map once, gathers its counts and oddities, and prints them as text or JSON. The
 * command hands its parsed path and flag to RunInfo, which has Describe fill a TMapDescription and
 * then passes that to one of two printers. Describe opens the file, takes its bounds and has
 * Inspect look at the records as they are walked, so the summary is complete before the first word
 * is written. A fault in the map's form is part of that description and decides the returned
 * result; it does not stop the printing.
 */
#include "InfoCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "JsonText.h"
#include "store/MapWalker.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quarn {

namespace {

// What a record may hold that the compiler never writes: each kind is counted, with the
// offset of its first case so that it can be looked at.
enum TOddity {
    odShortOutline,
    odLabelledOutline,
    odNumberPoints,
    odUnlabelledNumber,
    odPadding,
    odOutside,
    // Not an oddity but their number, which sizes the arrays below; a new kind goes before it.
    odCount
};

// Indexed by TOddity, so the order must match the enum. The text report puts a count in front of
// each, as in "3 outlines with a label".
constexpr std::array<std::string_view, odCount> OddityTexts = {
    "outlines with fewer than 3 points",        "outlines with a label",
    "house numbers whose point count is not 1", "house numbers without a label",
    "label fields not padded with zero bytes",  "records with points outside the header's bounds",
};

// Running totals of one walk. Kinds is indexed by the record's kind byte itself, so 256 slots take
// any value without a range check.
struct TMapSummary {
    std::array<uint64_t, 256> Kinds{};
    uint64_t Points = 0;
    std::array<uint64_t, odCount> Oddities{};
    std::array<uint64_t, odCount> FirstOddity{};

    void Note(TOddity oddity, uint64_t offset) {
        // The count before the increment tells whether this is the first case; later ones leave
        // the stored offset alone. A first offset means something only where the count is not
        // zero.
        if (Oddities[oddity]++ == 0)
            FirstOddity[oddity] = offset;
    }
};

// Adds one record to the summary. The checks are independent, so a record can count under several
// oddities: an outline of 2 points with a label is noted both as short and as labelled.
void Inspect(TMapSummary& summary, const TMapBounds& bounds, const TRecordView& record) {
    const uint64_t offset = record.Offset();
    ++summary.Kinds[record.Kind()];
    summary.Points += record.Count();
    const bool outline = IsOutlineKind(record.Kind());
    const bool labelled = !record.Label().empty();
    if (outline && record.Count() < 3)
        summary.Note(odShortOutline, offset);
    if (outline && labelled)
        summary.Note(odLabelledOutline, offset);
    if (!outline && record.Count() != 1)
        summary.Note(odNumberPoints, offset);
    if (!outline && !labelled)
        summary.Note(odUnlabelledNumber, offset);

    for (size_t i = 0; i < record.Count(); ++i) {
        const TMapPoint p = record.Point(i);
        // The bounds are inclusive: a point on an edge lies inside.
        if (p.X < bounds.Left || p.X > bounds.Right || p.Y < bounds.Bottom || p.Y > bounds.Top) {
            summary.Note(odOutside, offset);
            // One point outside is enough. The oddity counts records, not points, so going on
            // would count the same record again.
            break;
        }
    }
    for (const uint8_t byte : record.LabelPadding()) {
        if (byte != 0) {
            summary.Note(odPadding, offset);
            // As above, a record counts once however many of its padding bytes are not zero.
            break;
        }
    }
}

// Dividing by a double keeps the fraction: 17326080 units at 460800 to the degree give 37.6.
double Degrees(int32_t units) {
    return units / double(MapUnitsPerDegree);
}

} // namespace

namespace {

// Everything info tells of a map, from one walk.
struct TMapDescription {
    std::string Path;
    uint64_t Size = 0;
    std::optional<TMapBounds> Bounds; // none when the file is too short to hold them
    TMapSummary Summary;
    TMapWalk Walk;
};

// Collects everything before anything is printed. The lambda fills map.Summary during the walk,
// while the walk's own result brings the record count and the fault, if there is one.
TMapDescription Describe(const std::string& path) {
    // The bounds lead the data; they are read first so that every record can be held
    // against them as it is walked.
    const TCompiledMapFile file(path);
    RefuseOtherContent(file); // no bounds made up of another file's first bytes
    TMapDescription map;
    map.Path = path;
    map.Size = file.Size();
    // Left unset for a file too short to hold bounds, which lets the text report tell this case
    // from a header that covers no point.
    if (file.HasBounds())
        map.Bounds = file.Bounds();
    const TMapBounds& bounds = file.Bounds();
    map.Walk = file.Walk([&](const TRecordView& record) { Inspect(map.Summary, bounds, record); });
    return map;
}

// Missing bounds give no line at all, empty ones a line that says so.
void PrintText(const TMapDescription& map, std::ostream& out) {
    const TMapSummary& summary = map.Summary;
    fmt::print(out, "file: {}\nsize: {} bytes\n", map.Path, map.Size);
    if (map.Bounds) {
        const TMapBounds& bounds = *map.Bounds;
        if (bounds == EmptyBounds) {
            fmt::print(out, "bounds: empty (covers no point)\n");
        } else {
            fmt::print(out, "bounds (map units): left {}, top {}, right {}, bottom {}\n",
                       bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
            fmt::print(out,
                       "bounds (degrees): left {:.7f}, top {:.7f}, right {:.7f}, bottom {:.7f}\n",
                       Degrees(bounds.Left), Degrees(bounds.Top), Degrees(bounds.Right),
                       Degrees(bounds.Bottom));
        }
    }
    fmt::print(out, "records: {}\n", map.Walk.RecordCount);
    fmt::print(out, "  town areas (kind 1): {}\n", summary.Kinds[rkTownArea]);
    fmt::print(out, "  buildings (kind 19): {}\n", summary.Kinds[rkBuilding]);
    fmt::print(out, "  house numbers (kind 51): {}\n", summary.Kinds[rkNumber]);
    fmt::print(out, "  house numbers near a cluster (kind 52): {}\n", summary.Kinds[rkNumberNear]);
    fmt::print(out, "points: {}\n", summary.Points);

    // Set at the first oddity found, so the heading is printed once and only when a line follows
    // it.
    bool odd = false;
    for (int i = 0; i < odCount; ++i) {
        if (summary.Oddities[i] == 0)
            continue;
        if (!odd)
            fmt::print(out, "oddities:\n");
        odd = true;
        fmt::print(out, "  {} {}, the first at offset {}\n", summary.Oddities[i], OddityTexts[i],
                   summary.FirstOddity[i]);
    }
    if (!odd)
        fmt::print(out, "oddities: none\n");

    if (map.Walk.WellFormed)
        fmt::print(out, "well-formed\n");
    else
        fmt::print(
            out,
            "not well-formed: {} at offset {} (the counts above are of the records before it)\n",
            map.Walk.FaultReason, map.Walk.FaultOffset);
}

// The same facts as one JSON document, for scripts (docs/quarnc-info.md lists the fields).
void PrintJson(const TMapDescription& map, std::ostream& out) {
    const TMapSummary& summary = map.Summary;
    rapidjson::OStreamWrapper stream(out);
    rapidjson::PrettyWriter<rapidjson::OStreamWrapper> writer(stream);
    writer.SetIndent(' ', 2);
    // A path may hold bytes that are not UTF-8, which JSON text must be, so strings from outside
    // the writer pass through ValidUtf8. The length is given because a string_view need not end in
    // a zero byte.
    const auto string = [&writer](std::string_view text) {
        const std::string valid = ValidUtf8(text);
        writer.String(valid.data(), rapidjson::SizeType(valid.size()));
    };
    writer.StartObject();
    writer.Key("file");
    string(map.Path);
    writer.Key("size");
    writer.Uint64(map.Size);
    writer.Key("bounds");
    // Both cases become null here, whereas the text report keeps them apart.
    if (!map.Bounds || *map.Bounds == EmptyBounds) {
        writer.Null(); // too short to hold them, or the bounds of no point
    } else {
        const TMapBounds& b = *map.Bounds;
        // The four sides under `name`, each written by `side`.
        const auto sides = [&](const char* name, const auto& side) {
            writer.Key(name);
            writer.StartObject();
            // Only the first entry spells out std::pair; the braces after it take their type from
            // it.
            for (const auto& [key, value] : {std::pair{"left", b.Left},
                                             {"top", b.Top},
                                             {"right", b.Right},
                                             {"bottom", b.Bottom}}) {
                writer.Key(key);
                side(value);
            }
            writer.EndObject();
        };
        writer.StartObject();
        sides("mapUnits", [&](int32_t value) { writer.Int(value); });
        sides("degrees", [&](int32_t value) {
            // Seven decimals, as the text gives them: exact for every map unit.
            const std::string number = fmt::format("{:.7f}", Degrees(value));
            // Written raw so that the digits stand as formatted, as a JSON number without quotes,
            // and not in the writer's own form of a double.
            writer.RawValue(number.data(), number.size(), rapidjson::kNumberType);
        });
        writer.EndObject();
    }
    writer.Key("records");
    writer.StartObject();
    for (const auto& [key, count] : {std::pair{"all", map.Walk.RecordCount},
                                     {"townAreas", summary.Kinds[rkTownArea]},
                                     {"buildings", summary.Kinds[rkBuilding]},
                                     {"houseNumbers", summary.Kinds[rkNumber]},
                                     {"houseNumbersNear", summary.Kinds[rkNumberNear]}}) {
        writer.Key(key);
        writer.Uint64(count);
    }
    writer.EndObject();
    writer.Key("points");
    writer.Uint64(summary.Points);
    writer.Key("oddities");
    writer.StartArray();
    // Kinds with no case are left out, so a map without oddities gives an empty array.
    for (int i = 0; i < odCount; ++i) {
        if (summary.Oddities[i] == 0)
            continue;
        writer.StartObject();
        writer.Key("what");
        string(OddityTexts[i]);
        writer.Key("count");
        writer.Uint64(summary.Oddities[i]);
        writer.Key("firstOffset");
        writer.Uint64(summary.FirstOddity[i]);
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("wellFormed");
    writer.Bool(map.Walk.WellFormed);
    writer.Key("fault");
    // The key is written either way, with null for a well-formed map, so a script can read it
    // without testing for its presence.
    if (map.Walk.WellFormed) {
        writer.Null();
    } else {
        writer.StartObject();
        writer.Key("reason");
        string(map.Walk.FaultReason);
        writer.Key("offset");
        writer.Uint64(map.Walk.FaultOffset);
        writer.EndObject();
    }
    writer.EndObject();
    stream.Flush();
    // The writer ends at the closing brace; the newline is added to the stream by hand.
    out << '\n';
}

} // namespace

// Describe runs to its end first, so an exception from it leaves `out` untouched.
bool RunInfo(const std::string& path, std::ostream& out, TInfoFormat format) {
    const TMapDescription map = Describe(path);
    if (format == TInfoFormat::Json)
        PrintJson(map, out);
    else
        PrintText(map, out);
    // A malformed map is no exception: it is described up to its fault, and false tells the
    // caller.
    return map.Walk.WellFormed;
}

namespace {

// The options are parsed into the members, so the object has to outlive the parsing, and Run makes
// sense only after it.
class TInfoCommand final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command =
            app.add_subcommand("info", "Describe a compiled map and check that it is well-formed");
        AddCompiledMapInput(*command, fPath);
        // CLI11 keeps a reference to fJson and sets it while parsing; without the flag it stays
        // false, which selects the text.
        command->add_flag("--json", fJson,
                          "Write one JSON document instead of the text (the same facts)");
        return command;
    }

    bool Run(const TCommandOutput& output) override {
        return RunInfo(fPath, output.Out, fJson ? TInfoFormat::Json : TInfoFormat::Text);
    }

  private:
    std::string fPath;
    bool fJson = false;
};

} // namespace

std::unique_ptr<TCommand> MakeInfoCommand() {
    return std::make_unique<TInfoCommand>();
}

} // namespace quarn
