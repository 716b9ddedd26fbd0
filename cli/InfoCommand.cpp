#include "InfoCommand.h"

#include "Command.h"
#include "CommonOptions.h"
#include "store/MapWalker.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <array>
#include <cstdint>
#include <string_view>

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
    odCount
};

constexpr std::array<std::string_view, odCount> OddityTexts = {
    "outlines with fewer than 3 points",        "outlines with a label",
    "house numbers whose point count is not 1", "house numbers without a label",
    "label fields not padded with zero bytes",  "records with points outside the header's bounds",
};

struct TMapSummary {
    std::array<uint64_t, 256> Kinds{};
    uint64_t Points = 0;
    std::array<uint64_t, odCount> Oddities{};
    std::array<uint64_t, odCount> FirstOddity{};

    void Note(TOddity oddity, uint64_t offset) {
        if (Oddities[oddity]++ == 0)
            FirstOddity[oddity] = offset;
    }
};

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
        if (p.X < bounds.Left || p.X > bounds.Right || p.Y < bounds.Bottom || p.Y > bounds.Top) {
            summary.Note(odOutside, offset);
            break;
        }
    }
    for (const uint8_t byte : record.LabelPadding()) {
        if (byte != 0) {
            summary.Note(odPadding, offset);
            break;
        }
    }
}

double Degrees(int32_t units) {
    return units / double(MapUnitsPerDegree);
}

} // namespace

bool RunInfo(const std::string& path, std::ostream& out) {
    // The bounds lead the data; they are read first so that every record can be held
    // against them as it is walked.
    const TCompiledMapFile file(path);
    RefuseOtherContent(file); // no bounds made up of another file's first bytes
    const TMapBounds& bounds = file.Bounds();
    TMapSummary summary;
    const TMapWalk walk =
        file.Walk([&](const TRecordView& record) { Inspect(summary, bounds, record); });

    fmt::print(out, "file: {}\nsize: {} bytes\n", path, file.Size());
    if (file.HasBounds()) {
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
    fmt::print(out, "records: {}\n", walk.RecordCount);
    fmt::print(out, "  town areas (kind 1): {}\n", summary.Kinds[rkTownArea]);
    fmt::print(out, "  buildings (kind 19): {}\n", summary.Kinds[rkBuilding]);
    fmt::print(out, "  house numbers (kind 51): {}\n", summary.Kinds[rkNumber]);
    fmt::print(out, "  house numbers near a cluster (kind 52): {}\n", summary.Kinds[rkNumberNear]);
    fmt::print(out, "points: {}\n", summary.Points);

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

    if (walk.WellFormed)
        fmt::print(out, "well-formed\n");
    else
        fmt::print(
            out,
            "not well-formed: {} at offset {} (the counts above are of the records before it)\n",
            walk.FaultReason, walk.FaultOffset);
    return walk.WellFormed;
}

namespace {

class TInfoCommand final : public TCommand {
  public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* command =
            app.add_subcommand("info", "Describe a compiled map and check that it is well-formed");
        AddCompiledMapInput(*command, fPath);
        return command;
    }

    bool Run(const TCommandOutput& output) override { return RunInfo(fPath, output.Out); }

  private:
    std::string fPath;
};

} // namespace

std::unique_ptr<TCommand> MakeInfoCommand() {
    return std::make_unique<TInfoCommand>();
}

} // namespace quarn
